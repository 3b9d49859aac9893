#!/usr/bin/python3
"""Installs the converter into a scratch prefix and uses its manual page and bash completion.

Proves that `cmake --install --component converter` puts kalto-convert, its manual page and its
completion where man and bash-completion look (share/man/man1, share/bash-completion/completions);
that man finds and renders the page both by file and through MANPATH, with the command's options in
it; and that bash, with the bash-completion package and the installed script sourced, completes the
options and their words. The words cannot drift from the command: each option that --help shows
with a NAME placeholder must be completed with words, and each word must be one --help names for
that option.

Usage: converter_install_test.py --build BUILD_DIR --program KALTO_CONVERT [--keep]
Exit status 0 on success, 77 when man or bash-completion is missing, 1 on failure.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
ARGS = None


def complete(script, words):
    """What the installed completion offers for the last of words (the command line so far)."""
    program = (
        'source "$1"; source "$2"; shift 2\n'
        'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="${*}"; COMP_POINT=${#COMP_LINE}\n'
        "_kalto_convert\n"
        'printf "%s\\n" "${COMPREPLY[@]}"\n'
    )
    out = subprocess.run(
        ["bash", "-c", program, "bash", BASH_COMPLETION, script] + words,
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    return sorted(w for w in out.split("\n") if w)


class ConverterInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kalto-converter-install-")
        cls.prefix = os.path.join(cls.root, "pre fix")
        subprocess.run(
            ["cmake", "--install", ARGS.build, "--component", "converter", "--prefix", cls.prefix],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        cls.page = os.path.join(cls.prefix, "share", "man", "man1", "kalto-convert.1")
        cls.script = os.path.join(cls.prefix, "share", "bash-completion", "completions", "kalto-convert")
        cls.help = subprocess.run([ARGS.program, "--help"], capture_output=True, text=True, check=True).stdout

    @classmethod
    def tearDownClass(cls):
        if not ARGS.keep:
            shutil.rmtree(cls.root)

    def test_installs_the_command_its_page_and_its_completion(self):
        program = os.path.join(self.prefix, "bin", "kalto-convert")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(os.path.isfile(self.script))
        # The build leaves the page out where help2man is missing.
        self.assertEqual(os.path.isfile(self.page), shutil.which("help2man") is not None)

    def test_man_finds_and_renders_the_page(self):
        if shutil.which("help2man") is None:
            self.skipTest("help2man is not installed, so no page was built")
        env = dict(os.environ, MANPATH=os.path.join(self.prefix, "share", "man"), MANWIDTH="100")
        found = subprocess.run(["man", "-w", "kalto-convert"], env=env, capture_output=True, text=True)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(os.path.realpath(found.stdout.strip()), os.path.realpath(self.page))

        for command in (["man", "-l", self.page], ["man", "kalto-convert"]):
            shown = subprocess.run(command, env=env, capture_output=True, text=True)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            text = re.sub(".\b", "", shown.stdout)  # overstrike bold and underline when not a terminal
            self.assertIn("KALTO-CONVERT(1)", text.split("\n")[0])
            for expected in ("NAME", "SYNOPSIS", "--format", "--orientation", "--sample-format", "EXAMPLES"):
                self.assertIn(expected, text, command)

    def option_words_in_help(self):
        """Each option shown with a NAME placeholder, with the text of its help entry."""
        options = {}
        current = None
        for line in self.help.split("\n"):
            match = re.match(r"\s+(?:-\w, )?(--[\w-]+)(?: (\S+))?\s*(.*)", line)
            if match:
                current = match.group(1) if match.group(2) == "NAME" else None
                if current:
                    options[current] = match.group(3)
            elif current and line.startswith(" "):
                options[current] += " " + line.strip()
            else:
                current = None
        return options

    def test_completes_every_word_option_with_the_words_help_names(self):
        options = self.option_words_in_help()
        self.assertIn("--format", options)
        self.assertIn("--orientation", options)
        self.assertIn("--sample-format", options)
        for option, text in options.items():
            words = complete(self.script, ["kalto-convert", option, ""])
            self.assertGreaterEqual(len(words), 2, option)
            for word in words:
                self.assertRegex(text, r"\b%s\b" % re.escape(word), option)

    def test_completes_format_words_options_and_files(self):
        self.assertEqual(complete(self.script, ["kalto-convert", "--format", "f"]), ["fuma"])
        self.assertEqual(complete(self.script, ["kalto-convert", "--orientation", ""]),
                         ["endfire", "upright", "upsidedown"])
        self.assertEqual(complete(self.script, ["kalto-convert", "--sample-format", "int"]), ["int16", "int24"])
        self.assertEqual(complete(self.script, ["kalto-convert", "--format=a"]), ["ambix"])
        self.assertIn("--sample-format", complete(self.script, ["kalto-convert", "--sam"]))
        self.assertNotIn("--bash-completion", complete(self.script, ["kalto-convert", "--"]))
        self.assertEqual(complete(self.script, ["kalto-convert", "--rotation", ""]), [])

        # Typed as is, without the quoting a name with spaces needs on a command line.
        folder = os.path.join(self.root, "card")
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, "TAKE01.WAV"), "w").close()
        os.chdir(self.root)
        folder = "card"
        self.assertEqual(complete(self.script, ["kalto-convert", folder + "/T"]), [folder + "/TAKE01.WAV"])
        self.assertEqual(complete(self.script, ["kalto-convert", "-o", folder + "/T"]), [folder + "/TAKE01.WAV"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--keep", action="store_true")
    ARGS, rest = parser.parse_known_args()
    if shutil.which("man") is None or not os.path.isfile(BASH_COMPLETION):
        print("man or bash-completion is not installed: skipped")
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
