#!/usr/bin/env bash
# Times nordwisp-render on inputs that are hard on its reading and placing of events: 100,000
# notes at one tick (with and without a piano roll), a file whose one long delta time asks for
# more bars than a render plays, and 40,000 notes over 10,000 bars rendered in blocks of 64
# samples (15 million blocks), through the VST3 and through the LV2 bundle. Prints wall time and peak memory of each run, and the size of the
# last one's file.
# Uses the tool of build/ (scripts/build.sh or the test command makes it); BUILD=folder for another.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${BUILD:-build}/nordwisp-render
lv2=${BUILD:-build}/Nordwisp_artefacts/Release/LV2/Nordwisp.lv2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys
folder = sys.argv[1]

def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)

def smf(events, division=960):
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
            + b"MTrk" + struct.pack(">I", len(events) + 3) + events + b"\xff\x2f\x00")

# 100,000 note-ons at tick 0 and their note-offs at tick 480, on channel 2.
ons = b"".join(bytes([0, 0x91, n % 128, 100]) for n in range(100000))
offs = vlq(480) + b"".join(bytes([0x81, n % 128, 0]) + b"\x00" for n in range(100000))[:-1] + b"\x00"
open(f"{folder}/one-tick.mid", "wb").write(smf(ons + offs))

# A note, then a delta time of 0x0FFFFFFF ticks at 96 a beat: about 700,000 bars at 999 bpm.
tempo = b"\x00\xff\x51\x03" + struct.pack(">I", round(60e6 / 999))[1:]
open(f"{folder}/long.mid", "wb").write(smf(tempo + b"\x00\x91\x3c\x64\x60\x81\x3c\x00" + b"\xff\xff\xff\x7f", 96))

# 10,000 bars of 4/4 at 120 bpm, a quarter note on every beat (C, E, G, B), 40,000 notes.
beats = b"".join(bytes([0x91, (60, 64, 67, 71)[i % 4], 100]) + vlq(480) + bytes([0x81, (60, 64, 67, 71)[i % 4], 0]) + vlq(480)
                 for i in range(40000))
open(f"{folder}/10000-bars.mid", "wb").write(smf(b"\x00" + beats))  # each note ends with the next delta
PY

run () # label, arguments...
{
    local label=$1
    shift
    /usr/bin/time -f "%e s wall, %M KB peak" -o "$work/time" "$tool" "$@" >/dev/null 2>"$work/err" || true
    printf '%-52s %s\n' "$label" "$(cat "$work/time")"
    grep -h "warning" "$work/err" | sed 's/^/    /' | cut -c1-160 || true
}

run "100,000 notes at one tick" "$work/one-tick.mid" --output "$work/out.mid"
run "100,000 notes at one tick, with PNG" "$work/one-tick.mid" --output "$work/out.mid" --png "$work/out.png"
run "10,000 bars (of ~700,000), 8 kHz, PNG" "$work/long.mid" --sample-rate 8000 --block-size 65536 --output "$work/out.mid" --png "$work/out.png"
run "40,000 notes over 10,000 bars, blocks of 64, LV2" "$work/10000-bars.mid" --block-size 64 --output "$work/out.mid" --plugin "$lv2"
run "40,000 notes over 10,000 bars, blocks of 64" "$work/10000-bars.mid" --block-size 64 --output "$work/out.mid"
printf '%-52s %s bytes\n' "    its output file" "$(stat -c %s "$work/out.mid")"
