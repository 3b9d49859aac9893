#!/usr/bin/env python3
"""Writes the seed corpus of the movie-tagger fuzzer to tests/fuzz/corpora/movie/ (byte for byte
reproducible): small QuickTime and MP4 files with one video and one sound track, in each layout the
tagger reads (QuickTime sound descriptions of versions 0, 1 and 2; MP4 AAC with a channel
configuration or a program configuration; Opus; 32- and 64-bit chunk offsets; the movie box before
or after the media), and the files it must refuse (stereo, two sound tracks, already tagged,
truncated, a size that lies).

Seed files are rewritten, other files are left alone.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fuzz", "corpora", "movie")


def box(kind, *parts):
    body = b"".join(parts)
    return struct.pack(">I", len(body) + 8) + kind + body


def full(kind, version_flags, *parts):
    return box(kind, struct.pack(">I", version_flags), *parts)


def handler(kind):
    return full(b"hdlr", 0, b"\0\0\0\0", kind, bytes(12), b"\0")


def sound_entry(kind, version, channels, *children):
    fixed = bytes(6) + struct.pack(">HHHI", 1, version, 0, 0)
    fixed += struct.pack(">HHhHI", 3 if version == 2 else (2 if kind in (b"mp4a", b"Opus") else channels),
                         16, 0, 0, 48000 << 16)
    if version == 1:
        fixed += struct.pack(">IIII", 1, 12, 3, 2)
    if version == 2:
        fixed += struct.pack(">IdIIIIII", 72, 48000.0, channels, 0x7F000000, 24, 12, 3 * channels, 1)
    return box(kind, fixed, *children)


def esds(config):
    decoder_specific = b"\x05" + bytes([len(config)]) + config
    decoder = b"\x04" + bytes([13 + len(decoder_specific)]) + bytes([0x40, 0x15]) + bytes(11) + decoder_specific
    es = b"\x03" + bytes([3 + len(decoder)]) + b"\x00\x01\x00" + decoder
    return full(b"esds", 0, es)


def offsets(values, wide):
    if wide:
        return full(b"co64", 0, struct.pack(">I", len(values)), *(struct.pack(">Q", v) for v in values))
    return full(b"stco", 0, struct.pack(">I", len(values)), *(struct.pack(">I", v) for v in values))


def track(kind, entry, chunk_offsets, wide=False):
    stbl = box(b"stbl", full(b"stsd", 0, struct.pack(">I", 1), entry),
               full(b"stsc", 0, struct.pack(">IIII", 1, 1, 1, 1)), offsets(chunk_offsets, wide))
    minf = box(b"minf", full(b"smhd" if kind == b"soun" else b"vmhd", 0, bytes(8)), handler(b"alis"), stbl)
    return box(b"trak", full(b"tkhd", 0, bytes(80)), box(b"mdia", full(b"mdhd", 0, bytes(20)), handler(kind), minf))


def movie(entry, brand=b"qt  ", faststart=False, wide=False, sound_tracks=1):
    """ftyp, then the movie box and the media in either order; chunk offsets point into the media."""
    ftyp = box(b"ftyp", brand, b"\0\0\0\0", brand)
    media = box(b"mdat", bytes(range(64)))

    def build(mdat_at):
        video = track(b"vide", box(b"avc1", bytes(78)), [mdat_at + 8], wide)
        sounds = [track(b"soun", entry, [mdat_at + 40], wide) for _ in range(sound_tracks)]
        return box(b"moov", full(b"mvhd", 0, bytes(96)), video, *sounds)

    if faststart:
        size = len(build(0))
        return ftyp + build(len(ftyp) + size) + media
    return ftyp + media + build(len(ftyp))


def main():
    os.makedirs(OUT, exist_ok=True)
    sa3d = box(b"SA3D", b"\0\0", struct.pack(">I", 1), b"\0\0", struct.pack(">I", 4),
               *(struct.pack(">I", c) for c in range(4)))
    # AAC LC at 48 kHz: channel configuration 4, or 0 followed by a program configuration of one front
    # and one back channel pair.
    aac_config4 = bytes([0x11, 0xA0])
    aac_pce = bytes([0x11, 0x80, 0x04, 0xC4, 0x04, 0x00, 0x21, 0x10, 0x00])
    seeds = {
        "mov-sowt-v0": movie(sound_entry(b"sowt", 0, 4)),
        "mov-in24-v1-faststart": movie(sound_entry(b"in24", 1, 4, box(b"wave", box(b"frma", b"in24"))), faststart=True),
        "mov-lpcm-v2": movie(sound_entry(b"lpcm", 2, 4)),
        "mov-aac-wave": movie(sound_entry(b"mp4a", 1, 4, box(b"wave", esds(aac_config4)))),
        "mp4-aac-config4-faststart": movie(sound_entry(b"mp4a", 0, 4, esds(aac_config4)), b"isom", True),
        "mp4-aac-pce": movie(sound_entry(b"mp4a", 0, 4, esds(aac_pce)), b"isom"),
        "mp4-opus-co64-faststart": movie(sound_entry(b"Opus", 0, 4, box(b"dOps", b"\0\x04", bytes(9))), b"isom",
                                         True, wide=True),
        "refuse-stereo": movie(sound_entry(b"sowt", 0, 2)),
        "refuse-two-sound-tracks": movie(sound_entry(b"sowt", 0, 4), sound_tracks=2),
        "refuse-tagged": movie(sound_entry(b"sowt", 0, 4, sa3d), faststart=True),
    }
    whole = seeds["mov-sowt-v0"]
    seeds["refuse-truncated"] = whole[:-20]
    lying = bytearray(seeds["mov-in24-v1-faststart"])
    trak = lying.find(b"trak") - 4
    lying[trak:trak + 4] = struct.pack(">I", 0x7FFFFFF0)
    seeds["refuse-lying-size"] = bytes(lying)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
