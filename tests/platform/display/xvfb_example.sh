#!/bin/sh
# Runs a display program (the display example, the skin kit's gallery) with the SDL2 backend on
# a virtual X server of its own and keeps the screenshot it takes from the X server. The server
# picks a free display number itself (desktop_session.sh), so two suites starting one at the
# same time never meet on the same number.
# Exit 77 (skipped) when Xvfb is not installed.
set -eu
example="$1"
png="$2"
rm -f "$png"
status=0
SENTRELLA_TEST_SCREEN=1024x768x24 sh "$(dirname "$0")/desktop_session.sh" plain \
  "$example" --backend sdl --frames 10 --screenshot "$png" --check || status=$?
[ "$status" -eq 0 ] || exit "$status"
test -s "$png"
echo "screenshot: $png"
