#!/usr/bin/env bash
# The main job: installs what is needed, builds Nordwisp.vst3 and installs it into ~/.vst3, then
# renders the demo phrase through it with nordwisp-render.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh

configureBuild build -DNORDWISP_COPY_PLUGIN=ON >/dev/null
buildTargets build Nordwisp_VST3 nordwisp-render

echo "Installed: $HOME/.vst3/Nordwisp.vst3"

# Nordwisp at work: the demo phrase played through the bundle just built.
echo
build/nordwisp-render --output build/demo.nordwisp.mid --png build/demo-pianoroll.png
