#!/bin/sh
# Runs a program on a virtual X server of its own (a free display number), under openbox when
# the first argument is "wm" and plain otherwise. The program learns which through
# SENTRELLA_TEST_WM. Exit 77 (skipped) when Xvfb, or openbox for "wm", is not installed.
set -eu
mode="$1"
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed; skipping"
  exit 77
fi
if [ "$mode" = wm ] && ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed; skipping"
  exit 77
fi
dir="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# The server writes its display number to the pipe once it accepts clients.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${SENTRELLA_TEST_SCREEN:-1366x768x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
read -r number <"$dir/display" || true
if [ -z "${number:-}" ]; then
  cat "$dir/xvfb.log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
export SENTRELLA_TEST_WM=0
if [ "$mode" = wm ]; then
  XDG_CONFIG_HOME="$dir" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  wm=$!
  export SENTRELLA_TEST_WM=1
fi
status=0
# A program that hangs on the X server ends with a clear failure, before the test's own limit.
timeout "${SENTRELLA_TEST_LIMIT:-150}" "$@" || status=$?
if [ "$status" -eq 124 ]; then
  echo "the program did not end within ${SENTRELLA_TEST_LIMIT:-150} s" >&2
  [ -s "$dir/openbox.log" ] && cat "$dir/openbox.log" >&2
fi
exit "$status"
