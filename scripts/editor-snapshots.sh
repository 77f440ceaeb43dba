#!/usr/bin/env bash
# Writes pictures of the built VST3's editor, as shown on screen by velmor-render, into
# docs/images/: the compact view in both languages at scales 1.0 and 1.5, and the expanded view
# on each scope tab in both languages at scales 1.0 and 2.0, and the spectrum behind the EQ curve
# (input and output) in both views and languages at 1.0 and 2.0, drawn from the built-in demo
# played to the editor up to a fixed moment, so the pictures come out the same every time; and
# the KEY switches on External while the host has connected no key.
# Needs a build (scripts/build.sh) and its own Xvfb display, large enough for the expanded view
# at 2x.
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
render=${VELMOR_RENDER:-build/tools/velmor-render}
out=${1:-docs/images}
mkdir -p "$out"

source scripts/xvfb.sh
start_private_display "${VELMOR_DISPLAY_BASE:-200}"
sleep 1

for lang in en es; do
  for scale in 1.0 1.5; do
    "$render" --quiet --editor-snapshot "$out/compact-$lang-$scale.png" --view compact --lang "$lang" --scale "$scale"
  done
  for tab in gate comp eq; do
    for scale in 1.0 2.0; do
      "$render" --quiet --editor-snapshot "$out/expanded-$tab-$lang-$scale.png" --view expanded --tab "$tab" \
          --lang "$lang" --scale "$scale" --set gate_on=on --set comp_on=on --set comp_thresh=-24 \
          --set lf_gain=4 --set hmf_gain=-3 --set hpf=60
    done
  done
  for view in compact expanded; do
    for scale in 1.0 2.0; do
      "$render" --quiet --editor-snapshot "$out/spectrum-$view-$lang-$scale.png" --view "$view" --tab eq \
          --lang "$lang" --scale "$scale" --spectrum prepost --demo-at 3.3 \
          --set lf_gain=4 --set hmf_gain=-3 --set hf_gain=5 --set hpf=60
    done
  done
done
"$render" --quiet --editor-snapshot "$out/expanded-no-key-en-1.0.png" --view expanded --tab comp --lang en --scale 1.0 \
    --set gate_on=on --set comp_on=on --set comp_thresh=-24 --set gate_key=External --set comp_key=External
ls "$out"
