#!/usr/bin/env bash
# The main job: installs what is needed, builds Nordwisp.vst3 and Nordwisp.lv2 and installs them
# into ~/.vst3 and ~/.lv2 with the factory presets, then renders the demo phrase through the VST3 with nordwisp-render.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh

# The logs keep the configure notes and the compiler's progress out of the way; a failure prints
# its errors.
mkdir -p build
quietly build/configure.log "configuring" cmake --preset default
quietly build/build.log "building" buildPreset default

echo "Installed: $HOME/.vst3/Nordwisp.vst3"
echo "Installed: $HOME/.lv2/Nordwisp.lv2"

# The factory presets where hosts look: the user's VST3 preset folder for the vendor and plug-in
# (which may also hold presets the user saved: only ours are replaced) and an LV2 bundle of their own.
vst3Presets=$HOME/.vst3/presets/Brelmor/Nordwisp
mkdir -p "$vst3Presets" "$HOME/.lv2"
cp build/presets/VST3/*.vstpreset "$vst3Presets/"
rm -rf "$HOME/.lv2/Nordwisp-presets.lv2"
cp -R build/presets/LV2/Nordwisp-presets.lv2 "$HOME/.lv2/"
echo "Installed: $vst3Presets/*.vstpreset"
echo "Installed: $HOME/.lv2/Nordwisp-presets.lv2"

# Nordwisp at work: the demo phrase played through the bundle just built.
echo
build/nordwisp-render --output build/demo.nordwisp.mid --png build/demo-pianoroll.png
