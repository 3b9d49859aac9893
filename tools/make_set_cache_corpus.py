#!/usr/bin/python3
"""Writes the seed corpus of the head-related set cache's fuzzer, in tests/fuzz/corpora/set_cache/.

An entry of the converter's cache of head-related sets is, all little-endian: the tag "KALTOHRS",
the format number (1), the key's length and its UTF-8 bytes, the rate (double), the responses'
length and the number of measurements (32-bit), then per measurement its direction (three doubles,
a unit vector) and the left and right ears' responses (floats); last, the SHA-256 of all of that
as 64 lower-case hex digits. The fuzzer's key is "fuzz".

The seeds are intact entries written here, independently of the converter's own writer, and copies
of them cut short, damaged, under another key or without their digest (which the fuzzer appends
to every input as well). The bytes are the same on every run.

    tools/make_set_cache_corpus.py
"""

import hashlib
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpora", "set_cache")


def content(key, rate, directions, length):
    out = b"KALTOHRS" + struct.pack("<ii", 1, len(key)) + key
    out += struct.pack("<dii", rate, length, len(directions))
    for index, (x, y, z) in enumerate(directions):
        norm = math.sqrt(x * x + y * y + z * z)
        out += struct.pack("<ddd", x / norm, y / norm, z / norm)
        for ear in range(2):
            # A decaying click, later and quieter on the far ear.
            out += struct.pack("<%df" % length,
                               *[(0.5 if ear == 0 else 0.3) * math.exp(-n / 4.0) * (-1.0) ** (n + index)
                                 for n in range(length)])
    return out


def digested(data):
    return data + hashlib.sha256(data).hexdigest().encode()


def main():
    os.makedirs(OUT, exist_ok=True)
    cube = [(sx, sy, sz) for sz in (1, -1) for sx, sy in ((1, 1), (-1, 1), (-1, -1), (1, -1))]
    whole = content(b"fuzz", 48000.0, cube, 16)
    single = content(b"fuzz", 44100.0, [(1.0, 0.0, 0.0)], 4)
    seeds = {
        "entry": digested(whole),
        "entry-one-measurement": digested(single),
        "entry-undigested": whole,
        "entry-cut-short": digested(whole)[: len(whole) // 2],
        "entry-bad-digest": whole + b"0" * 64,
        "entry-other-key": digested(content(b"other", 48000.0, cube, 16)),
        "entry-count-lies": single[:8 + 4 + 4 + 4 + 8 + 4] + struct.pack("<i", 2) + single[8 + 4 + 4 + 4 + 8 + 8:],
        "tag-only": b"KALTOHRS",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
