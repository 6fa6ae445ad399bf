#!/bin/sh
# Runs the display example on a live stream: a moving test picture made by the ffmpeg tool,
# served over RTSP by sentrella-liveserver on free loopback ports, played by the media pipeline
# into the example's video window. Keeps the screenshot. Headless, or with "sdl" as the fourth
# argument on the SDL2 backend under a virtual X server (the screenshot then comes from the X
# server: the video as the renderer drew it); exit 77 (skipped) when Xvfb is not installed.
set -eu
example="$1"
server="$2"
png="$3"
backend="${4:-headless}"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" -c:v libx264 -preset ultrafast \
  -tune zerolatency -g 25 -pix_fmt yuv420p -f mpegts "$work/clip.ts"
# The server says "ready" on its output once its stream is registered, and ends without a word
# when another process took its free port meanwhile: then again on a fresh one. The port is
# probed on every address, as the server binds it.
mkfifo "$work/out"
attempt=0
line=""
until [ "$line" = ready ]; do
  attempt=$((attempt + 1))
  [ "$attempt" -le 5 ] || { cat "$work/server.log"; exit 1; }
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')"
  "$server" --rtsp-port "$port" live/demo="$work/clip.ts" >"$work/out" 2>>"$work/server.log" &
  pid=$!
  read -r line <"$work/out" || line=""
  [ "$line" = ready ] || { wait "$pid" || true; pid=""; }
done
rm -f "$png"
if [ "$backend" = sdl ]; then
  SENTRELLA_TEST_SCREEN=1024x768x24 sh "$(dirname "$0")/desktop_session.sh" plain \
    "$example" --backend sdl --url "rtsp://127.0.0.1:$port/live/demo" --frames 25 --screenshot "$png" --check
else
  "$example" --backend headless --url "rtsp://127.0.0.1:$port/live/demo" --frames 25 --screenshot "$png" --check
fi
test -s "$png"
echo "screenshot: $png"
