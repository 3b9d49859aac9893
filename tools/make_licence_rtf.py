#!/usr/bin/python3
"""Writes the licence document template (resources/licence.rtf.in).

The about box's "Show EULA" button writes this document out and opens it. It states the
product's licence (GNU GPL version 3 or later) with the licence's own warranty disclaimer and
limitation of liability (sections 15 to 17 of LICENSE), and the notice of the embedded typeface
(resources/Manrope-LICENSE.txt). The company's contact lines and the address of the source stay
CMake placeholders (@...@) that the build fills in with configure_file(@ONLY).

Plain ASCII RTF with LF line ends. RTF ignores line ends in text, so long paragraphs are wrapped
before a space that then starts the next source line.

Usage: make_licence_rtf.py [output-directory]   (default: resources/ beside this script's folder)
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PRODUCT = "KALTO A-B Format Converter"
VERSION = "1.2.2"
MAKER = "Taveln"
COMPANY_LINES = ("@KALTO_COMPANY_NAME@", "@KALTO_COMPANY_WEBSITE@", "@KALTO_COMPANY_EMAIL@")
SOURCE_URL = "@KALTO_SOURCE_URL@"


def escape(text):
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            raise ValueError("non-ASCII character in the licence text: %r" % ch)
    return "".join(out)


def wrap(text, width=96):
    """Source lines of one paragraph, broken before spaces."""
    lines = []
    while len(text) > width:
        cut = text.rfind(" ", 0, width)
        if cut <= 0:
            break
        lines.append(text[:cut])
        text = text[cut:]
    lines.append(text)
    return "\n".join(lines)


def paragraph(text, style=""):
    return "{\\pard\\sa160" + style + " " + wrap(escape(text)) + "\\par}"


def heading(text):
    return paragraph(text, "\\sb240\\keepn\\b\\fs24")


def plain_paragraphs(text):
    """Paragraphs of a plain-text licence: blank lines separate them, wrapped lines are joined."""
    return [re.sub(r"\s+", " ", p).strip() for p in re.split(r"\n\s*\n", text) if p.strip()]


def gpl_closing_sections():
    with open(os.path.join(ROOT, "LICENSE"), encoding="ascii") as f:
        text = f.read()
    start = text.index("  15. Disclaimer of Warranty.")
    end = text.index("END OF TERMS AND CONDITIONS")
    return plain_paragraphs(text[start:end])


def font_notice():
    """The typeface's copyright and licence paragraphs, each a list of its lines as they stand."""
    with open(os.path.join(ROOT, "resources", "Manrope-LICENSE.txt"), encoding="ascii") as f:
        text = f.read()
    text = text[text.index("Copyright") :]  # from the copyright lines on, without the file's own header
    return [[line.strip() for line in p.strip().split("\n")] for p in re.split(r"\n\s*\n", text) if p.strip()]


def document():
    out = [
        "{\\rtf1\\ansi\\ansicpg1252\\deff0",
        "{\\fonttbl{\\f0\\fswiss Helvetica;}}",
        "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417",
        "\\f0\\fs20",
        paragraph(PRODUCT, "\\b\\fs32"),
        paragraph("Version %s by %s" % (VERSION, MAKER), "\\fs22"),
        "{\\pard\\sa160 " + "\\line\n".join(COMPANY_LINES) + "\\par}",
        heading("Licence"),
        paragraph("Copyright (C) %s" % COMPANY_LINES[0]),
        paragraph(
            "%s is free software: you can redistribute it and/or modify it under the terms of the GNU General "
            "Public License as published by the Free Software Foundation, either version 3 of the License, or (at "
            "your option) any later version." % PRODUCT
        ),
        paragraph(
            "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without "
            "even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General "
            "Public License for more details."
        ),
        paragraph(
            "You should have received a copy of the GNU General Public License along with this program. If not, "
            "see <https://www.gnu.org/licenses/>."
        ),
        paragraph(
            "You can obtain the complete corresponding source code of this program, under the same licence, at "
            "%s or by writing to %s." % (SOURCE_URL, COMPANY_LINES[2])
        ),
        heading("Disclaimer of warranty and limitation of liability"),
        paragraph("The following sections of the GNU General Public License, version 3, apply to this program."),
    ]
    for p in gpl_closing_sections():
        bold = re.match(r"\d+\. ", p) is not None
        out.append(paragraph(p, "\\b" if bold else ""))
    out += [
        heading("Third-party components"),
        paragraph(
            "The plug-in is built with the JUCE framework, used under the terms of the GNU General Public "
            "License, version 3."
        ),
        paragraph(
            "The typeface of the plug-in's window is Manrope, embedded unmodified under the SIL Open Font "
            "License, version 1.1, reproduced below."
        ),
    ]
    # The typeface's licence keeps its own line breaks: its headings and numbered conditions
    # stand on lines of their own.
    for lines in font_notice():
        out.append("{\\pard\\sa120\\fs16 " + "\\line\n".join(escape(line) for line in lines) + "\\par}")
    out.append("}")
    return "\n".join(out) + "\n"


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "resources")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "licence.rtf.in"), "w", encoding="ascii", newline="\n") as f:
        f.write(document())


if __name__ == "__main__":
    main(sys.argv)
