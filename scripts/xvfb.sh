# Sourced by the scripts that need a display. start_private_display BASE starts an Xvfb on a
# random display from BASE to BASE+99, with a screen large enough for the expanded editor at
# 2x, exports DISPLAY, and stops the server when the calling script exits.
start_private_display() {
  export DISPLAY=":$(($1 + RANDOM % 100))"
  Xvfb "$DISPLAY" -screen 0 2400x1800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
}
