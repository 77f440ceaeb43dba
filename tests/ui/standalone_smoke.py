#!/usr/bin/env python3
"""Starts the Standalone app on the test display, checks that its editor shows up on the
screen (a root-window screenshot holding the editor's background colour), then asks it to
quit and checks that it closes cleanly.

Usage: standalone_smoke.py PATH_TO_STANDALONE_APP [SCREENSHOT.xwd]
Exit 77 (skipped) without a display."""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

DEEP = (0x12, 0x16, 0x14)   # the editor's background
MIN_EDITOR_PIXELS = 20000   # a compact editor at its smallest is 195 x 573


def read_xwd(path):
    """Returns (width, height, pixel bytes, bytes per pixel, bytes per line, byte order)."""
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    ncolors = header[19]
    offset = header_size + ncolors * 12
    return width, height, data[offset:], bits_per_pixel // 8, bytes_per_line, byte_order


def count_colour(path, rgb):
    width, height, pixels, bpp, stride, byte_order = read_xwd(path)
    if bpp not in (3, 4):
        raise SystemExit(f"unexpected {bpp * 8}-bit screenshot")
    # TrueColor, 24 or 32 bits a pixel: B, G, R (, x) in LSB-first order.
    want = bytes((rgb[2], rgb[1], rgb[0])) if byte_order == 0 else bytes((rgb[0], rgb[1], rgb[2]))
    skip = bpp - 3 if byte_order != 0 else 0
    count, distinct = 0, set()
    for y in range(height):
        row = pixels[y * stride: y * stride + width * bpp]
        for x in range(0, width * bpp, bpp):
            px = row[x + skip:x + skip + 3]
            if px == want:
                count += 1
            if len(distinct) < 64:
                distinct.add(px)
    return count, len(distinct)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if not os.environ.get("DISPLAY"):
        if os.environ.get("VELMOR_REQUIRE_DISPLAY"):
            print("no display, and the test command requires one")
            return 1
        print("no display: skipped")
        return 77

    app = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        shot = sys.argv[2] if len(sys.argv) > 2 else os.path.join(home, "screen.xwd")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            editor_pixels, distinct = 0, 0
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and proc.poll() is None:
                time.sleep(1)
                subprocess.run(["xwd", "-root", "-silent", "-out", shot], check=True)
                editor_pixels, distinct = count_colour(shot, DEEP)
                if editor_pixels >= MIN_EDITOR_PIXELS:
                    break

            if proc.poll() is not None:
                print(f"the app exited early with {proc.returncode}: {proc.stderr.read().decode(errors='replace')}")
                return 1
            print(f"screenshot: {distinct} distinct colours (of the first 64 sampled), {editor_pixels} editor background pixels")
            if distinct < 2:
                print("the screen is blank")
                return 1
            if editor_pixels < MIN_EDITOR_PIXELS:
                print("the editor did not show up")
                return 1

            # SIGINT is the app's own quit request: it closes the editor and the processor.
            proc.send_signal(signal.SIGINT)
            code = proc.wait(timeout=20)
            if code != 0:
                print(f"the app did not close cleanly: exit code {code}")
                return 1
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
