#!/bin/sh
# Checks every Turtle file of an LV2 bundle against the installed LV2 schemas with lv2_validate
# (Debian: lv2-dev, and sordi for the sord_validate it runs). Fails on any error or warning, or
# when one of the bundle's files could not be read; skips (77) where the validator is missing.
# With a second argument, the plug-in must also declare that class (a full IRI) in its Turtle, as
# sordi reads it: hosts file plug-ins in their menus by class.
#
# Usage: validate_lv2_bundle.sh BUNDLE [CLASS-IRI]
set -u
expected_class=${2:-}

if ! command -v lv2_validate >/dev/null 2>&1 || ! command -v sord_validate >/dev/null 2>&1; then
    echo "lv2_validate or sord_validate missing (Debian packages lv2-dev and sordi): skipped"
    exit 77
fi

# lv2_validate splits its arguments at spaces, and the bundle's folder name has some: name the
# files from inside it.
cd "$1" || exit 1
set -- *.ttl
if [ ! -f "$1" ]; then
    echo "no Turtle files in $(pwd)"
    exit 1
fi

output=$(lv2_validate "$@" 2>&1)
status=$?
echo "$output"
problems=$(printf '%s\n' "$output" | grep -c -E '^(error|warning):')
unread=0
for file in "$@"; do
    if printf '%s\n' "$output" | grep -q -x "Skipping file $file"; then
        unread=$((unread + 1))
    fi
done
echo "lv2_validate: exit status $status, $problems errors and warnings, $unread of $# files unread"

classes=0
if [ -n "$expected_class" ]; then
    for file in "$@"; do
        triples=$(sordi -i turtle -o ntriples "$file" "file://$(pwd)/" 2>/dev/null) || exit 1
        found=$(printf '%s\n' "$triples" |
            grep -c -F "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <$expected_class> .")
        classes=$((classes + found))
    done
    echo "plug-in class $expected_class: declared $classes times"
    [ "$classes" -ge 1 ] || status=1
fi
[ "$status" -eq 0 ] && [ "$problems" -eq 0 ] && [ "$unread" -eq 0 ]
