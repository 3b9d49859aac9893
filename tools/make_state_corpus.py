#!/usr/bin/env python3
"""Writes the seed corpus of saved-state blobs to tests/fuzz/corpus/ (byte for byte reproducible).

Each file is one input to the processor's state restore: well-formed blobs, blobs broken in each
header field, and XML that is malformed, oddly shaped or carries values out of range. The fuzzer
starts from these, and the GCC test build replays them.
"""

import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fuzz", "corpus")
MAGIC = 0x21324356
IDS = ["param_highPass", "param_coincidence", "param_rotation", "param_orientation", "param_outputFormat"]


def blob(text, length=None, magic=MAGIC, terminator=b"\0"):
    body = text.encode("utf-8") if isinstance(text, str) else text
    n = len(body) if length is None else length
    return struct.pack("<II", magic, n) + body + terminator


def params(values, root="parameters", element="PARAM", extra=""):
    children = "".join(
        '<%s id="%s"%s/>' % (element, i, "" if v is None else ' value="%s"' % v) for i, v in zip(IDS, values)
    )
    return "<%s%s>%s</%s>" % (root, extra, children, root)


def header_only(magic, length):
    return struct.pack("<Ii", magic, length) if length < 0 else struct.pack("<II", magic, length)


def main():
    rng = random.Random(20240611)
    valid = params([1, 0, -45, 2, 0])
    cases = {
        "valid": blob(valid),
        "valid-defaults": blob(params([0, 1, 0, 0, 1])),
        "valid-before-first-flush": blob(params([None] * 5)),
        "valid-only-output-format": blob('<parameters><PARAM id="param_outputFormat" value="0"/></parameters>'),
        "short-8-bytes": blob(valid)[:8],
        "empty": b"",
        "truncated-in-text": blob(valid)[: 8 + len(valid) // 2],
        "truncated-terminator": blob(valid, terminator=b""),
        "wrong-magic": blob(valid, magic=MAGIC ^ 0x01),
        "magic-big-endian": struct.pack(">II", MAGIC, len(valid)) + valid.encode() + b"\0",
        "length-zero": header_only(MAGIC, 0) + valid.encode() + b"\0",
        "length-negative": header_only(MAGIC, -16) + valid.encode() + b"\0",
        "length-min-int": header_only(MAGIC, -(2**31)) + valid.encode() + b"\0",
        "length-huge": header_only(MAGIC, 0x7FFFFFFF) + valid.encode() + b"\0",
        "length-short": header_only(MAGIC, 20) + valid.encode() + b"\0",
        "length-one": header_only(MAGIC, 1) + b"<" + b"\0",
        "embedded-zero-inside": blob(valid[:30] + "\0" + valid[30:]),
        "embedded-zero-after-root": blob(valid + "\0garbage<"),
        "zero-first-byte": blob("\0" + valid),
        "malformed-unclosed": blob(valid[:-5]),
        "malformed-attribute": blob('<parameters><PARAM id="param_rotation value=45/></parameters>'),
        "malformed-not-xml": blob("rotation=45; format=FuMa"),
        "other-root-name": blob(params([1, 1, 90, 1, 0], root="settings")),
        "other-element-name": blob(params([1, 0, 30, 2, 0], element="P")),
        "non-number-values": blob(params(["abc", "on", "1e39", "nan", "FuMa"])),
        "infinite-values": blob(params(["inf", "-inf", "-inf", "inf", "-nan"])),
        "empty-values": blob(params(["", " ", "", "  2", "1 "])),
        "out-of-range-values": blob(params([-1, 7, 400, 7, 2.5])),
        "out-of-range-negative": blob(params([-0.6, 1.4, -1000, -3, -1])),
        "between-steps": blob(params([0.5, 0.49, 45.6, 1.5, 0.5])),
        "huge-exponents": blob(params(["1e308", "-1e308", "1e-320", "9" * 400, "0x1p3"])),
        "exponent-overflow": blob(params(["1e" + "9" * 30, "1e-" + "9" * 30, "-1e" + "9" * 12, "0", "1"])),
        "duplicate-ids": blob(
            '<parameters><PARAM id="param_rotation" value="10"/><PARAM id="param_rotation" value="20"/>'
            '<PARAM id="param_rotation"/></parameters>'
        ),
        "duplicate-attributes": blob('<parameters><PARAM id="param_rotation" value="10" value="20"/></parameters>'),
        "unused-attributes-and-children": blob(
            '<parameters version="7" note="a &amp; b &lt;c&gt; &quot;d&quot; &#10;e">'
            '<PARAM id="param_rotation" value="-90" colour="blue"/><EDITOR width="800"><X y="1"/></EDITOR>'
            '<PARAM id="param_outputFormat" value="0" base64:blob="8.MzR1Sh9"/></parameters>'
        ),
        "xml-extras": blob(
            '<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE parameters><!-- saved -->'
            '<parameters>text<![CDATA[<PARAM id="param_rotation" value="5"/>]]>'
            '<?pi data?><PARAM id="param_rotation" value="15">inner</PARAM></parameters>'
        ),
        "non-ascii": blob(
            '<paramètres é="ü"><PARAM id="param_rotation" value="٣٠" name="旋转"/>'
            '<PARAM id="param_highPass" value="１"/></paramètres>'
        ),
        "invalid-utf8": blob(
            b'<parameters \xff\xfe="1"><PARAM id="param_rotation\xc3" value="12\x80"/>'
            b'<PARAM id="param_outputFormat" value="\xed\xa0\x80"/></parameters>'
        ),
        "truncated-utf8-before-zero": blob(b"<a><a>" + valid.encode()[:-12] + b"\xce\0" + valid.encode()),
        "processing-instruction-in-text": blob('<parameters>x<?p?>y' + valid[12:]),
        "overlong-utf8-in-name": blob(valid.encode().replace(b"<PARAM", b"<P\xc0\xadAM", 1)),
        "control-characters": blob('<parameters a="\x01\x02\x1b"><PARAM id="param_rotation" value="\t33\n"/></parameters>'),
        "deep-nesting": blob("<a>" * 2000 + "</a>" * 2000),
        "deep-nesting-unclosed": blob("<a>" * 5000),
        "many-children": blob("<parameters>" + '<PARAM id="x" value="1"/>' * 1000 + valid + "</parameters>"),
        "long-attribute": blob('<parameters><PARAM id="param_rotation" value="1" pad="%s"/></parameters>' % ("x" * 20000)),
        "random-bytes": bytes(rng.randrange(256) for _ in range(512)),
        "random-after-header": header_only(MAGIC, 300) + bytes(rng.randrange(256) for _ in range(300)) + b"\0",
        "random-printable-after-header": blob("".join(rng.choice('<>/="! PARAMidvalue0123456789-.') for _ in range(400))),
    }

    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    for name, data in sorted(cases.items()):
        with open(os.path.join(OUT, name + ".blob"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
