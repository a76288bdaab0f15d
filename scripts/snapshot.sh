#!/usr/bin/env bash
# Renders the plug-in window at its opening size (400 by 500) and puts the picture in
# docs/editor.png. Builds the in-process tests in ./build and runs the snapshot test under a
# virtual display. Usage: scripts/snapshot.sh   (NORDWISP_JOBS=n limits the build's parallelism)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The captions and the logo's word need a typeface; DejaVu is the framework's fallback here.
scripts/setup.sh fonts-dejavu-core

mkdir -p build
log=build/snapshot.log

quietly "$log" "configuring" cmake --preset release
quietly "$log" "building" buildPreset release NordwispTests
quietlyRun "$log" "the snapshot" withVirtualDisplay build/tests/NordwispTests --gtest_filter=EditorSnapshot.WritesThePngOfTheInitialWindow

mkdir -p docs
cp build/snapshots/editor.png docs/editor.png
echo "snapshot: docs/editor.png"
