#!/usr/bin/env bash
# The main job: installs what is needed, builds Nordwisp.vst3 and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORDWISP_COPY_PLUGIN=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target Nordwisp_VST3

echo "Installed: $HOME/.vst3/Nordwisp.vst3"
