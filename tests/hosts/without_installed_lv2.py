#!/usr/bin/python3
"""Runs a command where no copy of the LV2 plug-in installed in the system's LV2 folders is seen, so
that a host inside it loads the build's bundle; where this machine cannot hide them, runs the
command as it is (the hosting tests then say which binary they were given instead).

  without_installed_lv2.py URI COMMAND [ARGUMENT...]

The hosting tests run through it (their target's CROSSCOMPILING_EMULATOR), listing included.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_bundles import hiding_installed_lv2_copies  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command = sys.argv[2:]
    hidden = hiding_installed_lv2_copies(command, sys.argv[1]) or command
    # Replaced rather than waited for, so a timeout's signal reaches the host itself.
    os.execvp(hidden[0], hidden)


if __name__ == "__main__":
    main()
