#!/usr/bin/python3
"""Installs the build into a scratch prefix and checks the stand-alone application as a desktop sees it.

The prefix has a space and a quote in its name, so the desktop entry's command line must be quoted
and escaped to start the program. desktop-file-validate must accept the entry; the command it runs
must be the installed program, which is the built stand-alone application under the name
kalto-ab-converter; the icon it names must be in the hicolor theme, scalable and as bitmaps.

Usage: desktop_install_test.py --build BUILD_DIR --standalone PROGRAM [--keep]
Exit status 0 on success, 77 when desktop-file-validate is missing, 1 on failure.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
APP_ID = "kalto-ab-converter"
PRODUCT = "KALTO A-B Format Converter"
BITMAP_SIZES = (48, 128, 256)

ARGS = None


def desktop_string(value):
    """The value of a string key with its escapes resolved."""
    out, i = [], 0
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The arguments of an Exec command line, after the string escapes, as a launcher splits them."""
    line = desktop_string(value)
    args, current, quoted, started, i = [], [], False, False, 0
    while i < len(line):
        c = line[i]
        if c == "%":
            # Launchers expand field codes after splitting; %% is a literal percent sign.
            if line[i + 1 : i + 2] != "%":
                raise AssertionError("field code in Exec: " + line)
            current.append(c)
            started = True
            i += 1
        elif quoted:
            if c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
                current.append(line[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted, started = True, True
        elif c == " ":
            if started:
                args.append("".join(current))
            current, started = [], False
        else:
            current.append(c)
            started = True
        i += 1
    if quoted:
        raise AssertionError("unterminated quote in Exec: " + line)
    if started:
        args.append("".join(current))
    return args


def read_entry(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        group = None
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif "=" in line and group == "[Desktop Entry]":
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    return struct.unpack(">II", head[16:24])


class DesktopInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kalto-desktop-")
        # A space and a quote: both need the command line quoted.
        cls.prefix = os.path.join(cls.scratch, 'my "apps" prefix')
        env = dict(os.environ, HOME=os.path.join(cls.scratch, "home"))
        env.pop("DESTDIR", None)
        result = subprocess.run(
            ["cmake", "--install", ARGS.build, "--prefix", cls.prefix],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300,
        )
        cls.install_log = result.stdout
        cls.install_status = result.returncode
        cls.entry = os.path.join(cls.prefix, "share", "applications", APP_ID + ".desktop")
        cls.program = os.path.join(cls.prefix, "bin", APP_ID)

    @classmethod
    def tearDownClass(cls):
        if ARGS.keep:
            print("installed into " + cls.prefix)
        else:
            shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.install_status, 0, self.install_log)

    def test_the_standalone_installs_as_one_word_command(self):
        self.assertTrue(os.access(self.program, os.X_OK), self.program)
        with open(ARGS.standalone, "rb") as a, open(self.program, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the installed command is not the built Standalone")
        spaced = [n for n in os.listdir(os.path.join(self.prefix, "bin")) if " " in n]
        self.assertEqual(spaced, [])

    def test_desktop_file_validate_accepts_the_entry(self):
        result = subprocess.run(["desktop-file-validate", self.entry], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        # It prints hints and warnings too; any output means it found something to say.
        self.assertEqual((result.returncode, result.stdout.strip()), (0, ""))

    def test_the_entry_starts_the_installed_program(self):
        keys = read_entry(self.entry)
        self.assertEqual(keys.get("Type"), "Application")
        self.assertEqual(keys.get("Name"), PRODUCT)
        self.assertEqual(exec_arguments(keys["Exec"]), [self.program])
        self.assertEqual(desktop_string(keys["TryExec"]), self.program)
        # The window's class is the application's name: docks match the window to the entry.
        self.assertEqual(keys.get("StartupWMClass"), PRODUCT)
        self.assertIn("Audio", keys.get("Categories", "").split(";"))

    def test_the_icon_is_in_the_hicolor_theme(self):
        self.assertEqual(read_entry(self.entry).get("Icon"), APP_ID)
        icons = os.path.join(self.prefix, "share", "icons", "hicolor")
        with open(os.path.join(icons, "scalable", "apps", APP_ID + ".svg"), "rb") as f:
            self.assertIn(b"<svg", f.read())
        if shutil.which("rsvg-convert"):
            for size in BITMAP_SIZES:
                with self.subTest(size=size):
                    path = os.path.join(icons, "%dx%d" % (size, size), "apps", APP_ID + ".png")
                    self.assertEqual(png_size(path), (size, size))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--standalone", required=True, help="the built stand-alone program")
    parser.add_argument("--keep", action="store_true")
    ARGS, rest = parser.parse_known_args()
    if not shutil.which("desktop-file-validate"):
        print("SKIP: desktop-file-validate is not installed (Debian: desktop-file-utils)")
        return SKIP
    ARGS.build = os.path.abspath(ARGS.build)
    program = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
