#!/bin/sh
# Runs the display example headless on a live stream: a moving test picture made by the ffmpeg
# tool, served over RTSP by sentrella-liveserver on free loopback ports, played by the media
# pipeline into the example's video window. Keeps the screenshot.
set -eu
example="$1"
server="$2"
png="$3"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" -c:v libx264 -preset ultrafast \
  -tune zerolatency -g 25 -pix_fmt yuv420p -f mpegts "$work/clip.ts"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$server" --rtsp-port "$port" live/demo="$work/clip.ts" >"$work/server.log" 2>&1 &
pid=$!
# The server says "ready" once its stream is registered.
i=0
until grep -q ready "$work/server.log"; do
  i=$((i + 1))
  [ "$i" -le 100 ] || { cat "$work/server.log"; exit 1; }
  sleep 0.1
done
rm -f "$png"
"$example" --backend headless --url "rtsp://127.0.0.1:$port/live/demo" --frames 25 --screenshot "$png" --check
test -s "$png"
echo "screenshot: $png"
