#!/usr/bin/env python3
"""Writes the seed corpora of the file fuzzers to tests/fuzz/corpora/ (byte for byte reproducible).

wav/       whole files for the WAV/RF64/BW64 reader: every layout it reads and each way a header
           can lie about them;
capsule/   a shape byte (0: one file; 1 to 4: the fuzzed capsule of four mono files) and a WAV,
           AIFF, AIFF-C or FLAC file;
metadata/  a format byte, a 16-bit little-endian bext length, a bext payload and an iXML text.

Files whose names start with "regression-" hold inputs that once broke a reader; the script writes
the ones that can be described, and the fuzzing runs' own finds are added beside them by hand.
Seed files are rewritten, other files are left alone.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fuzz", "corpora")

STANDARD_GUID_TAIL = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
AMBISONIC_GUID_TAIL = bytes([0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00])


def chunk(cid, body, size=None):
    n = len(body) if size is None else size
    return cid + struct.pack("<I", n) + body + (b"\0" if len(body) % 2 else b"")


def ramp(channels, frames, bits):
    """Interleaved little-endian integer samples, negative ones included."""
    out = bytearray()
    step = 1 << (bits - 4)
    for f in range(frames):
        for c in range(channels):
            v = ((f * 7 + c * 3) % 15 - 7) * step
            out += (v & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
    return bytes(out)


def fmt(channels, rate, bits, tag=1, extensible=None):
    align = channels * bits // 8
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate, (rate * align) & 0xFFFFFFFF, align, bits)
    if extensible:
        body += struct.pack("<HHI", 22, bits, 0) + struct.pack("<H", tag) + extensible
    return chunk(b"fmt ", body)


def wav(channels=4, rate=48000, bits=24, frames=8, tag=1, extensible=None, data=None, data_size=None,
        before=b"", after=b"", riff=b"RIFF", riff_size=None):
    audio = ramp(channels, frames, bits) if data is None else data
    body = b"WAVE" + before + fmt(channels, rate, bits, tag, extensible) + chunk(b"data", audio, data_size) + after
    return riff + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def rf64(kind=b"RF64", frames=8, ds64_data=None):
    audio = ramp(4, frames, 24)
    ds64 = chunk(b"ds64", struct.pack("<QQQI", 0, len(audio) if ds64_data is None else ds64_data, frames, 0))
    body = b"WAVE" + ds64 + fmt(4, 48000, 24) + chunk(b"data", audio, 0xFFFFFFFF)
    return kind + struct.pack("<I", 0xFFFFFFFF) + body


def bext(description=b"SCENE=1 TAKE=2", originator=b"FieldRec", time_reference=48000 * 3600, history=b""):
    def field(text, n):
        return text[:n].ljust(n, b"\0")

    return (field(description, 256) + field(originator, 32) + field(b"REF-0001", 32) + b"2026-12-17" +
            b"10:00:00" + struct.pack("<QH", time_reference, 2) + bytes(range(64)) + bytes(190) + history)


IXML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML>\n  <IXML_VERSION>2.10</IXML_VERSION>\n'
        b"  <SCENE>12</SCENE>\n  <TAKE>3</TAKE>\n  <NOTE>wind &amp; rain</NOTE>\n"
        b"  <TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
        b"<NAME>capsule</NAME></TRACK></TRACK_LIST>\n</BWFXML>\n")


def extended(rate):
    """An AIFF sample rate: 80-bit IEEE extended, big-endian."""
    if rate == 0:
        return bytes(10)
    exponent = int(math.floor(math.log2(rate)))
    mantissa = int(rate) << (63 - exponent) if exponent <= 63 else int(rate) >> (exponent - 63)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def be_chunk(cid, body, size=None):
    n = len(body) if size is None else size
    return cid + struct.pack(">I", n) + body + (b"\0" if len(body) % 2 else b"")


def aiff(channels=4, bits=16, frames=8, rate=48000, compression=None, extra=b"", comm_bits=None):
    data = bytearray()
    for f in range(frames):
        for c in range(channels):
            v = ((f * 5 + c) % 11 - 5) << (bits - 4)
            data += (v & ((1 << bits) - 1)).to_bytes(bits // 8, "big")
    if compression == b"sowt":
        data = b"".join(bytes(reversed(data[i:i + bits // 8])) for i in range(0, len(data), bits // 8))
    if compression == b"fl32":
        data = b"".join(struct.pack(">f", ((f * 5 + c) % 11 - 5) / 8.0) for f in range(frames) for c in range(channels))
    comm = struct.pack(">hIh", channels, frames, bits if comm_bits is None else comm_bits) + extended(rate)
    form = b"AIFF"
    if compression is not None:
        form = b"AIFC"
        comm += compression + b"\x04none\0"
        extra = be_chunk(b"FVER", struct.pack(">I", 0xA2805140)) + extra
    body = form + extra + be_chunk(b"COMM", comm) + be_chunk(b"SSND", struct.pack(">II", 0, 0) + bytes(data))
    return b"FORM" + struct.pack(">I", len(body)) + body


def crc8(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def flac(channels=4, bits=24, frames=32, block=16, claimed=None, samples=None):
    """A FLAC stream of verbatim frames, which any decoder must reproduce exactly."""
    size_code = {8: 1, 16: 4, 24: 6}[bits]
    info = (48000 << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | (frames if claimed is None else claimed)
    streaminfo = struct.pack(">HH", block, block) + bytes(6) + info.to_bytes(8, "big") + bytes(16)
    out = bytearray(b"fLaC" + bytes([0x80]) + len(streaminfo).to_bytes(3, "big") + streaminfo)
    for number, start in enumerate(range(0, frames, block)):
        n = min(block, frames - start)
        header = bytes([0xFF, 0xF8, 0x6A, ((channels - 1) << 4) | (size_code << 1), number, n - 1])
        frame = bytearray(header + bytes([crc8(header)]))
        for c in range(channels):
            frame.append(0x02)  # verbatim, no wasted bits
            for f in range(start, start + n):
                v = samples(f, c) if samples else ((f * 7 + c * 3) % 15 - 7) << (bits - 4)
                frame += (v & ((1 << bits) - 1)).to_bytes(bits // 8, "big")
        frame += crc16(frame).to_bytes(2, "big")
        out += frame
    return bytes(out)


def metadata(fmt_byte, bext_payload, ixml):
    return bytes([fmt_byte]) + struct.pack("<H", len(bext_payload)) + bext_payload + ixml


def wav_cases():
    four = ramp(4, 8, 24)
    cases = {
        "pcm24-4ch": wav(),
        "pcm16-mono": wav(channels=1, bits=16),
        "pcm8-4ch": wav(bits=8),
        "pcm32-4ch": wav(bits=32),
        "float32-4ch": wav(bits=32, tag=3, data=struct.pack("<32f", *[(i % 9 - 4) / 4 for i in range(32)])),
        "float64-mono": wav(channels=1, bits=64, tag=3, data=struct.pack("<8d", *[i / 8 for i in range(8)])),
        "extensible-pcm": wav(extensible=b"\x01\x00" + STANDARD_GUID_TAIL),
        "extensible-ambisonic": wav(extensible=b"\x01\x00" + AMBISONIC_GUID_TAIL),
        "extensible-unknown-guid": wav(extensible=b"\x01\x00" + bytes(14)),
        "rf64": rf64(),
        "bw64": rf64(b"BW64"),
        "rf64-ds64-lies-huge": rf64(ds64_data=1 << 62),
        "rf64-ds64-lies-odd": rf64(ds64_data=7),
        "bext-ixml": wav(before=chunk(b"bext", bext(history=b"A=PCM,F=48000,W=24,M=mono\r\n")) +
                         chunk(b"iXML", IXML + b"\0\0")),
        "bext-short": wav(before=chunk(b"bext", bext()[:300])),
        "bext-version0": wav(before=chunk(b"bext", bext()[:348])),
        "data-size-zero": wav(data_size=0),
        "data-size-ffffffff": wav(data_size=0xFFFFFFFF),
        "data-cut-short": wav(data_size=len(four) * 4),
        "data-odd-then-list": wav(channels=1, bits=8, frames=7, after=chunk(b"LIST", b"INFOISFT\x04\0\0\0kal\0")),
        "riff-size-zero": wav(riff_size=0),
        "data-before-fmt": b"RIFF" + struct.pack("<I", 4 + 8 + len(four) + 24) + b"WAVE" + chunk(b"data", four) +
                           fmt(4, 48000, 24),
        "no-data": b"RIFF" + struct.pack("<I", 28) + b"WAVE" + fmt(4, 48000, 24),
        "fmt-cut": wav()[:30],
        "not-wave": b"RIFF" + struct.pack("<I", 4) + b"AVI ",
        "compressed-adpcm": wav(tag=2),
        "bits-12": wav(channels=1, bits=16).replace(struct.pack("<HH", 2, 16), struct.pack("<HH", 2, 12), 1),
        "channels-zero": wav(channels=1, bits=16).replace(struct.pack("<HI", 1, 48000), struct.pack("<HI", 0, 48000), 1),
        "rate-zero": wav(rate=0),
        "rate-one": wav(rate=1),
        # A rate past 2^31 once reached the coding history as a negative F=.
        "regression-rate-above-2-31": wav(rate=0x80000001),
        "regression-rate-ffffffff": wav(rate=0xFFFFFFFF),
    }
    return cases


def capsule_cases():
    mono = wav(channels=1, bits=24, frames=64)
    cases = {
        "wav-4ch": b"\0" + wav(),
        "wav-mono-capsule-1": b"\1" + mono,
        "wav-mono-capsule-4": b"\4" + mono,
        "aiff-4ch-16": b"\0" + aiff(),
        "aiff-4ch-24": b"\0" + aiff(bits=24),
        "aifc-sowt": b"\0" + aiff(compression=b"sowt"),
        "aifc-fl32": b"\0" + aiff(bits=32, compression=b"fl32"),
        "aiff-mono-capsule-2": b"\2" + aiff(channels=1, bits=24, frames=64),
        "flac-4ch-24": b"\0" + flac(),
        "flac-4ch-16": b"\0" + flac(bits=16),
        "flac-mono-capsule-3": b"\3" + flac(channels=1, frames=64),
        "flac-claims-fewer": b"\0" + flac(claimed=20),
        "flac-cut": b"\0" + flac()[:200],
        "text-file": b"\0" + b"not audio at all\n",
        # A header that claims 2^36 samples once made the converter write silence without end.
        "regression-flac-claims-2-36-frames": b"\0" + flac(claimed=(1 << 36) - 1),
        "flac-length-unknown": b"\0" + flac(claimed=0),
        "regression-flac-claims-more-than-present": b"\0" + flac(claimed=1 << 20),
        # An absurd bit depth hung the AIFF reader; comment chunks made a small file take a minute.
        "regression-aiff-bits-255": b"\0" + aiff(comm_bits=255),
        "regression-aiff-bits-negative": b"\0" + aiff(comm_bits=-8),
        "regression-aiff-comments": b"\0" + aiff(extra=b"".join(
            be_chunk(b"COMT", struct.pack(">HIhH", 1, 0, 0, 8) + b"comment!") for _ in range(24))),
        "regression-aiff-comment-count-lies": b"\0" + aiff(extra=b"".join(
            be_chunk(b"COMT", struct.pack(">H", 0xFFFF) + bytes(8)) for _ in range(40))),
        "regression-aiff-frames-huge": b"\0" + aiff().replace(struct.pack(">hIh", 4, 8, 16), struct.pack(">hIh", 4, 0xFFFFFFFF, 16), 1),
        "regression-aiff-rate-huge": b"\0" + aiff(rate=1e300),
    }
    return cases


def metadata_cases():
    history = b"A=PCM,F=48000,W=24,M=mono,T=recorder\r\n"
    deep = 20000
    cases = {
        "bext-ixml-ambix": metadata(1, bext(history=history), IXML),
        "bext-ixml-fuma": metadata(0, bext(history=history), IXML),
        "bext-ixml-uhj": metadata(3, bext(), IXML),
        "bext-only": metadata(2, bext(history=b"no line end"), b""),
        "bext-full-fields": metadata(1, bext(description=b"d" * 256, originator=b"o" * 32), b""),
        "ixml-only": metadata(1, b"", IXML),
        "ixml-no-declaration": metadata(1, b"", b"<BWFXML><SCENE>1</SCENE></BWFXML>"),
        "ixml-with-aswg": metadata(1, b"", b"<BWFXML><ASWG><ambisonicFormat>x</ambisonicFormat><contentType>sfx"
                                           b"</contentType></ASWG></BWFXML>"),
        "ixml-attributes": metadata(1, b"", b"<BWFXML v='a&#9;b&#10;c&#13;d&quot;&lt;'><N a=\"1\">x</N></BWFXML>"),
        "ixml-cdata-comment-pi": metadata(1, b"", b"<BWFXML><N><![CDATA[a<b]]><!--c-->d</N><?pi x?></BWFXML>"),
        "ixml-latin1": metadata(1, b"", b'<?xml version="1.0" encoding="ISO-8859-1"?><BWFXML><N>caf\xe9</N></BWFXML>'),
        "ixml-utf16": metadata(1, b"", "\ufeff<BWFXML><N>\u00e9t\u00e9</N></BWFXML>".encode("utf-16-le")),
        "ixml-other-root": metadata(1, b"", b"<METADATA><N>1</N></METADATA>"),
        "ixml-empty-root": metadata(1, b"", b"<BWFXML/>"),
        "ixml-carriage-return": metadata(1, b"", b"<BWFXML><N>a&#13;\r\nb</N></BWFXML>"),
        # Text beside elements crashed the rewrite of the iXML for the output.
        "regression-ixml-text-beside-elements": metadata(
            1, bext(), b"<BWFXML>loose text<SCENE>1</SCENE>more<TRACK_LIST>t<TRACK>x</TRACK></TRACK_LIST>"
                       b"<ASWG>a<ambisonicFormat>q</ambisonicFormat>b</ASWG>end</BWFXML>"),
        "regression-ixml-text-in-track-list": metadata(1, b"", b"<BWFXML><TRACK_LIST>only text</TRACK_LIST></BWFXML>"),
        # Deep nesting overflowed the stack.
        "regression-ixml-deep-nesting": metadata(1, b"", b"<BWFXML>" + b"<A>" * deep + b"</A>" * deep + b"</BWFXML>"),
        "regression-ixml-deep-unclosed": metadata(1, b"", b"<BWFXML>" + b"<A>" * deep),
        # Short malformed documents sent the old parser into an endless loop.
        "regression-ixml-unclosed-comment": metadata(1, b"", b"<BWFXML><!-"),
        "regression-ixml-unclosed-cdata": metadata(1, b"", b"<BWFXML><![CDATA[x"),
        "regression-ixml-unclosed-doctype": metadata(1, b"", b"<!DOCTYPE a ["),
        "regression-ixml-unclosed-attribute": metadata(1, b"", b"<BWFXML a='"),
        "regression-ixml-unclosed-reference": metadata(1, b"", b"<BWFXML>&#"),
        "regression-ixml-unclosed-pi": metadata(1, b"", b"<?xml <BWFXML>"),
        "regression-ixml-lone-ampersand": metadata(1, b"", b"<BWFXML>&</BWFXML>"),
        # Invalid UTF-8 was read past the end of its buffer.
        "regression-ixml-invalid-utf8": metadata(1, b"", b"<BWFXML><N>\xff\xfe\xc3</N></BWFXML>"),
        "regression-ixml-truncated-utf8": metadata(1, b"", b"<BWFXML><N>\xe2\x82"),
        "regression-ixml-entity-expansion": metadata(1, b"", b'<!DOCTYPE BWFXML [<!ENTITY a "aaaaaaaaaa">'
                                                    + b"".join(b'<!ENTITY %c "%s">' % (98 + i, (b"&%c;" % (97 + i)) * 10) for i in range(8))
                                                    + b"]><BWFXML>&i;</BWFXML>"),
        "regression-ixml-nul-inside": metadata(1, b"", b"<BWFXML><N>a\0b</N></BWFXML>"),
    }
    return cases


def main():
    for folder, cases in (("wav", wav_cases()), ("capsule", capsule_cases()), ("metadata", metadata_cases())):
        path = os.path.join(OUT, folder)
        os.makedirs(path, exist_ok=True)
        for name, data in sorted(cases.items()):
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)
        print("%s: %d files" % (folder, len(cases)))


if __name__ == "__main__":
    main()
