#!/usr/bin/env bash
# The main job: set up (only the packages this needs), build the plug-ins and the renderer (not
# the tests), install them for this user (cmake --install: ~/.vst3, ~/.lv2, ~/.local/bin), and
# render the demo through the installed VST3 (and once more with the console drive on).
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh run
# The tests are not built here, so their packages are not needed (scripts/test.sh turns them on).
VELMOR_CMAKE_ARGS="${VELMOR_CMAKE_ARGS:-} -DVELMOR_BUILD_TESTS=OFF" \
  scripts/build.sh --target Velmor_VST3 Velmor_LV2 velmor-render
cmake --install build

mkdir -p out
render="$HOME/.local/bin/velmor-render"
"$render" --plugin "$HOME/.vst3/Velmor.vst3" --overwrite -o out/velmor-demo.wav
echo
"$render" --plugin "$HOME/.vst3/Velmor.vst3" --overwrite \
    --set console=on --set drive=24 --set hpf=40 --set lf_gain=3 --set hf_gain=2 \
    --set level_match=on -o out/velmor-demo-console.wav
