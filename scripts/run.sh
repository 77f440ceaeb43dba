#!/usr/bin/env bash
# The main job: set up, build, install the plug-ins for this user, and render the demo
# through the installed VST3 (and once more with the console drive on).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

artefacts=build/plugin/Velmor_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Velmor.vst3" "$HOME/.lv2/Velmor.lv2"
cp -r "$artefacts/VST3/Velmor.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Velmor.lv2" "$HOME/.lv2/"
echo "installed $HOME/.vst3/Velmor.vst3 and $HOME/.lv2/Velmor.lv2"

mkdir -p out
render=build/tools/velmor-render
"$render" --plugin "$HOME/.vst3/Velmor.vst3" --trim-latency --overwrite -o out/velmor-demo.wav
echo
"$render" --plugin "$HOME/.vst3/Velmor.vst3" --trim-latency --overwrite \
    --set console=on --set drive=24 --set hpf=40 --set lf_gain=3 --set hf_gain=2 \
    --set level_match=on -o out/velmor-demo-console.wav
