#!/usr/bin/env bash
# Four files rendered two at a time through the VST3 and through the LV2, with velmor-render
# and the plug-ins built with ThreadSanitizer (TSAN_OPTIONS from the caller make any report
# fail the run): the jobs' loading, processing and writing must not race.
# Usage: render_batch_under_tsan.sh VELMOR_RENDER VST3_BUNDLE LV2_BUNDLE
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/fail-loudly.sh"
render=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for name in a b c d; do
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/$name.wav" synth 0.5 pinknoise vol 0.3
done
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
for plugin in "$2" "$3"; do
  "$render" --plugin "$plugin" --quiet -j 2 --set console=on --set comp_on=on \
    "$work"/{a,b,c,d}.wav -o "$work/out-$(basename "$plugin")/"
  test "$(ls "$work/out-$(basename "$plugin")" | wc -l)" -eq 4
done
