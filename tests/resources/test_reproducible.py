"""Every generated resource is reproduced byte for byte by the script committed beside it.

The generators run into a temporary folder and their output is compared with the committed files;
with KALTO_BINARY_DATA_DIR and KALTO_LICENCE_FILE set (by CTest), the build's resource table is
compared with one generated afresh from the same inputs.
"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(ROOT, "tools")
RES = os.path.join(ROOT, "resources")


def run(script, *args):
    subprocess.run([sys.executable, os.path.join(TOOLS, script)] + list(args), check=True)


class Reproducible(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="kalto-resources-")
        self.addCleanup(shutil.rmtree, self.out)

    def assertSameFiles(self, names, committed_dir):
        self.assertTrue(names)
        for name in names:
            with self.subTest(name=name):
                self.assertTrue(
                    filecmp.cmp(os.path.join(self.out, name), os.path.join(committed_dir, name), shallow=False),
                    "%s differs from what its script writes" % name,
                )

    def test_artwork_background_and_licence_template(self):
        run("make_artwork.py", self.out)
        run("make_background.py", self.out)
        run("make_licence_rtf.py", self.out)
        written = sorted(os.listdir(self.out))
        self.assertIn("background.png", written)
        self.assertIn("licence.rtf.in", written)
        self.assertSameFiles(written, RES)
        committed_svgs = {n for n in os.listdir(RES) if n.endswith(".svg")}
        self.assertEqual(committed_svgs, {n for n in written if n.endswith(".svg")}, "an SVG without a generator")

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) is not installed")
    def test_mockup(self):
        run("render_mockup.py", os.path.join(self.out, "artwork-mockup.png"))
        self.assertSameFiles(["artwork-mockup.png"], os.path.join(ROOT, "docs"))

    def test_binary_data_of_the_build(self):
        built = os.environ.get("KALTO_BINARY_DATA_DIR")
        if not built:
            self.skipTest("run through CTest to compare with the build's resource table")
        run("make_binary_data.py", "--output", self.out, "--licence", os.environ["KALTO_LICENCE_FILE"])
        self.assertSameFiles(["BinaryData.h", "BinaryData.cpp"], built)


if __name__ == "__main__":
    unittest.main()
