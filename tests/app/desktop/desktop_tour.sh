#!/usr/bin/env bash
# The program on a desktop, used as a guard uses it: the demo school (the fake platform, its
# simulated recorders and cameras, a live stream server), the program started as the platform
# starts it, and tour.py driving it with real X input through its pages. Run inside
# desktop_session.sh (a virtual X server with openbox).
#
#   desktop_tour.sh <build folder> <output folder> [minutes]
#
# The output folder keeps a screenshot of the desktop after each step (shots/), the program's
# log (program.log) and the tour's (tour.log).
set -euo pipefail
if ! command -v xdotool >/dev/null 2>&1; then
  echo "xdotool is not installed; skipping"
  exit 77
fi
build="$(cd "$1" && pwd)"
out="$2"
minutes="${3:-5}"
src="$(cd "$(dirname "$0")/../../.." && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# The simulated devices' clips take a while to make: kept between runs.
rm -rf "$out/program" "$out/config" "$out/home" "$out/shots"
mkdir -p "$out/program" "$out/config" "$out/home" "$out/shots"
ln -sfn "$src/skin" "$out/program/skin"
export SENTRELLA_PROGRAM_DIR="$out/program" XDG_CONFIG_HOME="$out/config" HOME="$out/home"
mkdir -p "$HOME/Pictures" "$HOME/Downloads" "$HOME/Desktop"

"$build/platform/com/regsvr/sentrella-regsvr" "$build/login/keyloft/libkeyloft.so" >/dev/null
"$build/testing/fakeplatform/sentrella-fakeplatform" --devices "$out/devices" >/dev/null
export SENTRELLA_DEVSIM="$out/devices/devices.json"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
"$build/testing/fakeplatform/sentrella-fakeplatform" --idle-exit 1800 --login-layout campus >"$out/platform.out" &
pids+=($!)
"$build/testing/liveserver/sentrella-liveserver" --rtmp-port 1936 \
  "live/1-101_480P=$out/devices/media/clip1-360s.ts" >"$out/liveserver.out" 2>&1 &
pids+=($!)
# Reads a server's output as it is written until a line matches the pattern; false once the
# deadline (on the shell's SECONDS) passed first.
wait_line() {
  local file="$1" pattern="$2" line left found=1 lines reader
  exec {lines}< <(exec tail -n +1 -F "$file" 2>/dev/null)
  reader=$!
  while left=$((deadline - SECONDS)) && [ "$left" -gt 0 ] && IFS= read -r -t "$left" -u "$lines" line; do
    if [[ "$line" =~ $pattern ]]; then
      found=0
      break
    fi
  done
  kill "$reader" 2>/dev/null || true
  exec {lines}<&-
  return "$found"
}
deadline=$((SECONDS + 30))
wait_line "$out/platform.out" '^port=' && wait_line "$out/liveserver.out" '^ready' || true
port="$(sed -n 's/^port=//p' "$out/platform.out")"
[ -n "$port" ] || { echo "the fake platform did not start" >&2; exit 1; }
grep -q '^ready' "$out/liveserver.out" || { echo "the stream server did not start" >&2; exit 1; }
printf '[SystemSetting]\nSplitScreen=2\n' >"$out/program/Config.ini"

export SENTRELLA_STALL_MS="${SENTRELLA_STALL_MS:-250}"
export SENTRELLA_DEMO_CAMERAS="103,104,203,101"
cd "$out/program"
python3 "$src/tests/app/desktop/tour.py" --program "$build/app/main/sentrella" \
  --address "Sentrella://tk-admin01-7f3a9c\$127.0.0.1:$port\$IC1001\$4" \
  --xshot "$build/tests/app/desktop/sentrella-xshot" --out "$out" --minutes "$minutes"
