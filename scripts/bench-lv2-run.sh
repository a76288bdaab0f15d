#!/usr/bin/env bash
# Instructions per run() of Nordwisp.lv2 beside x42's MIDI Chord and MIDI Thru (x42-plugins, in
# /usr/lib/lv2), in one lilv host (tests/bench/Lv2RunBench.cpp) under callgrind: 48 kHz, 120 bpm,
# a triad in the first block, then four bars; the position in every block and only on change;
# Nordwisp held (Staccato 0) and staccato (0.5); at 64, 256 and 1,024 frames. Prints a table in
# the form of docs/performance.md's. Builds in build-bench/ (Release).
# NORDWISP_JOBS limits the build's parallel jobs (default: all cores).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

mkdir -p build-bench
quietly build-bench/bench-build.log "configuring" configureBuild build-bench -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_BUILD_BENCHMARKS=ON
quietly build-bench/bench-build.log "building" buildTargets build-bench NordwispLv2RunBench Nordwisp_LV2

bench=$PWD/build-bench/tests/bench/NordwispLv2RunBench
export LV2_PATH=$PWD/build-bench/Nordwisp_artefacts/Release/LV2:/usr/lib/lv2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nordwisp=urn:brelmor:nordwisp
chord=http://gareus.org/oss/lv2/midifilter#midichord
thru=http://gareus.org/oss/lv2/midifilter#passthru

# Instructions per measured run() call: callgrind's total inside measuredRun ÷ the calls.
perRun()
{
    valgrind --tool=callgrind --toggle-collect='*measuredRun*' --callgrind-out-file="$work/out" \
        "$bench" "$@" > "$work/log" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
    local total runs
    total=$(awk '/^(totals|summary):/ { print $2; exit }' "$work/out")
    runs=$(awk '/^runs/ { print $2 }' "$work/log")
    printf "%'d" $((total / runs))
}

echo "| frames | Nordwisp, position every block (held / staccato) | Nordwisp, position only on change (held / staccato) | x42 MIDI Chord (every / on change) | x42 MIDI Thru (every / on change) |"
echo "|---|---|---|---|---|"
for frames in 64 256 1024; do
    row="| $frames"
    for mode in every change; do
        row="$row | $(perRun $nordwisp $frames $mode held) / $(perRun $nordwisp $frames $mode staccato)"
    done
    row="$row | $(perRun $chord $frames every) / $(perRun $chord $frames change)"
    row="$row | $(perRun $thru $frames every) / $(perRun $thru $frames change) |"
    echo "$row"
done

# What run() calls, from a run of four bars with the position in every block and the chord
# released half-way: no lock and no heap call (pthread_mutex_*, futex, malloc, free, new, delete).
valgrind --tool=callgrind --toggle-collect='*measuredRun*' --callgrind-out-file="$work/calls" \
    "$bench" $nordwisp 64 every staccato > /dev/null 2>&1
echo
echo "Locks and heap calls inside Nordwisp's run(): $(callgrind_annotate --inclusive=yes --threshold=100 "$work/calls" \
    | grep -c -i -E 'pthread_mutex|futex|malloc|calloc|realloc|[^a-z]free|operator new|operator delete' || true)"

# The audio in buffers of its own (as jalv hands them) instead of in place (as Ardour does).
echo
echo "Nordwisp with separate audio buffers, position on change (held / staccato):"
for frames in 64 256 1024; do
    echo "- $frames frames: $(perRun $nordwisp $frames change held separate) / $(perRun $nordwisp $frames change staccato separate)"
done
