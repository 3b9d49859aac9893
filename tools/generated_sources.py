"""The command line shared by the generators of committed source files in src/dsp: write the files,
write them elsewhere, or check that the committed ones are exactly what the generator writes."""

import argparse
import os
import sys


def run(description, generate):
    """generate() returns {file name: text}. Returns the exit status for sys.exit."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--out-dir", help="where to write the files (default: src/dsp of this repository)")
    parser.add_argument("--check", action="store_true", help="compare with src/dsp instead of writing")
    args = parser.parse_args()

    committed = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src", "dsp")
    files = generate()
    if args.check:
        stale = []
        for name, text in files.items():
            with open(os.path.join(committed, name), "rb") as f:
                if f.read() != text.encode("utf-8"):
                    stale.append(name)
        if stale:
            print("not reproduced by the generator: " + ", ".join(stale), file=sys.stderr)
            return 1
        return 0

    out_dir = args.out_dir or committed
    for name, text in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(text.encode("utf-8"))
    return 0
