#!/usr/bin/env bash
# Renders the plug-in window at its opening size (400 by 500) and puts the picture in
# docs/editor.png. Builds the in-process tests in ./build and runs the snapshot test under a
# virtual display. Usage: scripts/snapshot.sh   (JOBS=n limits the build's parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."

# The captions and the logo's word need a typeface; DejaVu is the framework's fallback here.
scripts/setup.sh fonts-dejavu-core

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run()
{
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "snapshot: failed: $*" >&2
        exit 1
    fi
}

run cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORDWISP_BUILD_TESTS=ON
run cmake --build build --parallel "${JOBS:-$(nproc)}" --target NordwispTests
run xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/NordwispTests --gtest_filter=EditorSnapshot.WritesThePngOfTheInitialWindow

mkdir -p docs
cp build/snapshots/editor.png docs/editor.png
echo "snapshot: docs/editor.png"
