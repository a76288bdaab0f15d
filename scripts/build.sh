#!/usr/bin/env bash
# The main job: installs what is needed, builds Nordwisp.vst3 and Nordwisp.lv2 and installs them
# into ~/.vst3 and ~/.lv2, then renders the demo phrase through the VST3 with nordwisp-render.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORDWISP_COPY_PLUGIN=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target Nordwisp_VST3 Nordwisp_LV2 nordwisp-render

echo "Installed: $HOME/.vst3/Nordwisp.vst3"
echo "Installed: $HOME/.lv2/Nordwisp.lv2"

# Nordwisp at work: the demo phrase played through the bundle just built.
echo
build/nordwisp-render --output build/demo.nordwisp.mid --png build/demo-pianoroll.png
