#!/usr/bin/env bash
# The main job: installs what is needed, builds Nordwisp.vst3 and Nordwisp.lv2 and installs them
# into ~/.vst3 and ~/.lv2, then renders the demo phrase through the VST3 with nordwisp-render.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh

# The configure log keeps the framework's CMake notes (it asks for an http LV2 URI; ours is a URN
# on purpose) out of the way; a failure prints its errors.
mkdir -p build
quietly build/configure.log "configuring" configureBuild build -DNORDWISP_COPY_PLUGIN=ON
buildTargets build Nordwisp_VST3 Nordwisp_LV2 nordwisp-render

echo "Installed: $HOME/.vst3/Nordwisp.vst3"
echo "Installed: $HOME/.lv2/Nordwisp.lv2"

# Nordwisp at work: the demo phrase played through the bundle just built.
echo
build/nordwisp-render --output build/demo.nordwisp.mid --png build/demo-pianoroll.png
