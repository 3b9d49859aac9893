#!/usr/bin/env python3
"""Writes the seed corpus of the SOFA fuzzer to tests/fuzz/corpora/sofa/ (byte for byte reproducible).

SOFA files are HDF5 (netCDF-4) files. The seeds are the first kilobytes of the head-related set
Debian's libmysofa installs (its HDF5 superblock, object headers and attribute messages, which is
where the reader's parsing starts), copies of them with the signature or a length damaged, and a
few non-HDF5 inputs. Whole sets are too big for a corpus; the replay test's and the command's own
tests read the installed one.

    tools/make_sofa_corpus.py [path of a SOFA file]   (default /usr/share/libmysofa/default.sofa)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fuzz", "corpora", "sofa")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/libmysofa/default.sofa"
    with open(source, "rb") as f:
        whole = f.read()
    seeds = {
        "empty": b"",
        "text": b"not a sofa file\n",
        "hdf5-signature-only": whole[:8],
        "head-1k": whole[:1024],
        "head-4k": whole[:4096],
        "head-16k": whole[:16384],
    }
    damaged = bytearray(whole[:4096])
    damaged[0] ^= 0xFF
    seeds["head-4k-bad-signature"] = bytes(damaged)
    damaged = bytearray(whole[:4096])
    for i in range(16, 64):
        damaged[i] = 0xFF
    seeds["head-4k-huge-addresses"] = bytes(damaged)

    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
