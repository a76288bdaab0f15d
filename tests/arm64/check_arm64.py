#!/usr/bin/env python3
"""Checks of the arm64 cross build.

    check_arm64.py machine MACHINE FILE...
        `file` names MACHINE ("ARM aarch64") for each FILE.
    check_arm64.py renders FOLDER HOST_RENDER HOST_VST3 HOST_LV2 RENDER VST3 LV2 CHANGES.mid
        For each input (the demo phrase, CHANGES.mid and a file this script writes with its own
        tempo and signature changes) and each format, the build machine's renderer through the
        build machine's bundle and the aarch64 renderer (run with the emulator in
        NORDWISP_EMULATOR) through the aarch64 bundle write the same file, byte for byte, for the
        same settings and seed. The renders go into FOLDER.

Prints every problem found and exits 1 if there was one.
"""

import os
import shlex
import struct
import subprocess
import sys


def run (command, **options):
    return subprocess.run (command, capture_output=True, text=True, **options)


def checkMachine (machine, files):
    problems = []
    for path in files:
        described = run (["file", "-b", "-L", path]).stdout.strip()
        if machine not in described:
            problems.append ("%s is not %s code: %s" % (path, machine, described))
    return problems


def variableLength (value):
    data = [value & 0x7F]
    value >>= 7
    while value:
        data.insert (0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes (data)


def writeAwkwardChanges (path):
    """A file whose tempi are not whole numbers of beats per minute and whose bars are uneven:
    7/8 at 130.000 bpm (461538 us a beat), then 5/4 at 171.43 bpm, 3/4 at 57.7 bpm and 6/8 at
    99.99 bpm, a note every eighth, each bar's notes a different chord, so that every bar line
    falls between samples and its sample is a rounding of a quotient of such figures."""
    division = 480
    eighth = division // 2
    events = []  # (tick, bytes)

    def meta (tick, kind, data):
        events.append ((tick, bytes ([0xFF, kind, len (data)]) + data))

    sections = [(461538, 7, 3, 2), (350000, 5, 2, 3), (1039861, 3, 2, 2), (600060, 6, 3, 2)]  # tempo, numerator, log2 denominator, bars
    chords = [[60, 64, 67, 71], [57, 60, 64, 67], [53, 57, 60, 64], [55, 59, 62, 65], [62, 65, 69, 72]]
    tick = 0
    bar = 0
    for tempo, numerator, denominatorPower, bars in sections:
        meta (tick, 0x51, tempo.to_bytes (3, "big"))
        meta (tick, 0x58, bytes ([numerator, denominatorPower, 24, 8]))
        barTicks = numerator * division * 4 // (1 << denominatorPower)
        for _ in range (bars):
            chord = chords[bar % len (chords)]
            for step in range (barTicks // eighth):
                note = chord[step % len (chord)]
                events.append ((tick + step * eighth, bytes ([0x90, note, 96])))
                events.append ((tick + step * eighth + eighth - 20, bytes ([0x80, note, 0])))
            tick += barTicks
            bar += 1

    events.sort (key=lambda event: event[0])
    track = b""
    last = 0
    for at, data in events:
        track += variableLength (at - last) + data
        last = at
    track += variableLength (0) + b"\xFF\x2F\x00"
    with open (path, "wb") as f:
        f.write (b"MThd" + struct.pack (">IHHH", 6, 0, 1, division))
        f.write (b"MTrk" + struct.pack (">I", len (track)) + track)


def checkRenders (folder, hostRender, hostVst3, hostLv2, render, vst3, lv2, changes):
    os.makedirs (folder, exist_ok=True)
    awkward = os.path.join (folder, "awkward-changes.mid")
    writeAwkwardChanges (awkward)
    emulator = shlex.split (os.environ.get ("NORDWISP_EMULATOR", ""))

    # input (None: the demo phrase), settings
    cases = [
        ("demo", None, ["--seed", "7"]),
        ("changes", changes, ["--seed", "11", "--set", "n_notes=3", "--set", "staccato=0.37", "--set", "octave=2"]),
        ("awkward", awkward, ["--seed", "5", "--sample-rate", "44100", "--block-size", "333", "--set", "staccato=0.73", "--set", "n_notes=5"]),
    ]
    problems = []
    for name, source, settings in cases:
        for format, hostBundle, bundle in (("vst3", hostVst3, vst3), ("lv2", hostLv2, lv2)):
            outputs = []
            for side, command, plugin in (("amd64", [hostRender], hostBundle), ("aarch64", emulator + [render], bundle)):
                output = os.path.join (folder, "%s-%s-%s.mid" % (name, format, side))
                if os.path.exists (output):
                    os.remove (output)
                arguments = ([source] if source else []) + settings + ["--plugin", plugin, "--output", output]
                result = run (command + arguments, cwd=folder)
                if result.returncode != 0 or not os.path.isfile (output):
                    problems.append ("%s through %s on %s failed (%d): %s" % (name, format, side, result.returncode,
                                                                           (result.stderr or result.stdout).strip()))
                    break
                with open (output, "rb") as f:
                    outputs.append (f.read())
            if len (outputs) == 2:
                if outputs[0] != outputs[1]:
                    problems.append ("%s through %s: the aarch64 render differs from the amd64 one (%d and %d bytes)"
                                     % (name, format, len (outputs[1]), len (outputs[0])))
                elif len (outputs[0]) < 100:
                    problems.append ("%s through %s: only %d bytes rendered" % (name, format, len (outputs[0])))
                else:
                    print ("%s through %s: %d bytes, the same on both" % (name, format, len (outputs[0])))
    return problems


def main():
    if len (sys.argv) >= 3 and sys.argv[1] == "machine":
        problems = checkMachine (sys.argv[2], sys.argv[3:])
    elif len (sys.argv) == 10 and sys.argv[1] == "renders":
        problems = checkRenders (*sys.argv[2:])
    else:
        print (__doc__, file=sys.stderr)
        return 2
    for problem in problems:
        print (problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit (main())
