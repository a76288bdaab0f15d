#!/usr/bin/env bash
# Builds Nordwisp and runs every test. On a fresh Debian machine it installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORDWISP_BUILD_TESTS=ON -DNORDWISP_COPY_PLUGIN=OFF \
    -DNORDWISP_BUILD_PACKAGE=ON >/dev/null
cmake --build build --parallel "$jobs" 2>&1 | grep -E 'error|FAILED|warning: unused' || true
cmake --build build --parallel "$jobs" >/dev/null

scripts/test-windows.sh
scripts/test-rtsan.sh
scripts/test-sanitizers.sh

# Tests that open windows need a display; a virtual one stands in where there is none.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure --parallel "$jobs"
