#!/bin/sh
# Runs the display example with the SDL2 backend under a virtual X server and keeps the
# screenshot it takes from the X server. Exit 77 (skipped) when xvfb-run is not installed.
set -eu
example="$1"
png="$2"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed; skipping"
  exit 77
fi
rm -f "$png"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$example" --backend sdl --frames 10 --screenshot "$png" --check
test -s "$png"
echo "screenshot: $png"
