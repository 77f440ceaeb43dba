# Sourced by the scripts that need a display. start_private_display BASE starts an Xvfb on a
# random display from BASE to BASE+99, with a screen large enough for the expanded editor at
# 2x, waits until it answers, exports DISPLAY and VELMOR_REQUIRE_DISPLAY (the tests that need a
# display then fail rather than skip without one), and stops the server when the calling script
# exits. A server that never answers stops the calling script with an error.
start_private_display() {
  local attempt waited
  for attempt in 1 2 3; do
    export DISPLAY=":$(($1 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 2400x1800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    # Up to 30 s: a loaded machine can be slow to bring the server up.
    for waited in $(seq 1 60); do
      if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
        export VELMOR_REQUIRE_DISPLAY=1
        return 0
      fi
      # Gone already (a display number in use, say): try another number.
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.5
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "error: the private Xvfb display never answered (tried three display numbers, 30 s each)" >&2
  exit 1
}
