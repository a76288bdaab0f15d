#!/usr/bin/env python3
# Writes the seed inputs of the MIDI file fuzzer into corpus/midi: sound files of the kinds that
# sequencers write (one and several tracks, tempo and signature changes, running status,
# system-exclusive, SMPTE timing, a RIFF wrapper, chunks of other types) and damaged ones.
# The seeds are committed; this is only needed to remake them.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "midi")


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def chunk(tag, body, length=None):
    return tag + struct.pack(">I", len(body) if length is None else length) + body


def header(fmt, tracks, division, extra=b""):
    return chunk(b"MThd", struct.pack(">HHH", fmt, tracks, division & 0xFFFF) + extra)


eot = b"\x00\xff\x2f\x00"


def note(key, delta=0, length=480, channel=1):
    return vlq(delta) + bytes([0x90 | channel, key, 100]) + vlq(length) + bytes([0x80 | channel, key, 0])


tempo = lambda bpm, delta=0: vlq(delta) + b"\xff\x51\x03" + struct.pack(">I", round(60e6 / bpm))[1:]
signature = lambda n, power, delta=0: vlq(delta) + bytes([0xFF, 0x58, 4, n, power, 24, 8])

simple = header(0, 1, 960) + chunk(b"MTrk", tempo(120) + note(60) + note(64) + eot)

seeds = {
    "simple": simple,
    "two-tracks-and-unknown-chunk": header(1, 2, 480) + chunk(b"MTrk", tempo(90) + signature(3, 2) + eot)
    + chunk(b"XFIH", b"\x01\x02\x03") + chunk(b"MTrk", note(60) + note(67, 240) + eot),
    "tempo-and-signature-changes": header(0, 1, 96) + chunk(b"MTrk", signature(6, 3) + tempo(140) + note(60)
                                                          + signature(5, 2, 384) + tempo(70) + note(62) + eot),
    "running-status": header(0, 1, 96) + chunk(b"MTrk", b"\x00\x91\x3c\x64\x00\x40\x64\x60\x3c\x00\x00\x40\x00" + eot),
    "sysex": header(0, 1, 96) + chunk(b"MTrk", b"\x00\xf0\x05\x7e\x7f\x09\x01\xf7\x00\xf7\x02\x01\x02" + note(60) + eot),
    "smpte": header(0, 1, 0xE728) + chunk(b"MTrk", note(60, 0, 500) + eot),
    "long-header": header(1, 1, 960, b"\x00\x00\x00\x00") + chunk(b"MTrk", note(60) + eot),
    "riff": b"RIFF" + struct.pack("<I", len(simple) + 12) + b"RMIDdata" + struct.pack("<I", len(simple)) + simple,
    "after-end-of-track": header(0, 1, 96) + chunk(b"MTrk", note(60) + eot + note(64)),
    "zero-length-notes": header(0, 1, 96) + chunk(b"MTrk", b"\x00\x91\x3c\x64\x00\x81\x3c\x00" * 8 + eot),
    "huge-delta": header(0, 1, 960) + chunk(b"MTrk", note(60) + b"\xff\xff\xff\x7f\xff\x2f\x00"),
    "sysex-past-end": header(0, 1, 96) + chunk(b"MTrk", b"\x00\xf0\x7f\x01\x02"),
    "chunk-past-end": header(0, 1, 96) + chunk(b"MTrk", note(60), 1000),
    "bad-delta": header(0, 1, 96) + chunk(b"MTrk", b"\x81\x81\x81\x81\x01\x90\x3c\x40"),
    "zero-tempo": header(0, 1, 96) + chunk(b"MTrk", b"\x00\xff\x51\x03\x00\x00\x00" + note(60) + eot),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
