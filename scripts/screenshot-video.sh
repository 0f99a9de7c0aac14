#!/bin/sh
# Renders the video player screen with a generated movie to PNG, playing and with a loop set:
#   scripts/screenshot-video.sh [output folder]   (default: build/screenshots/video)
# Runs the application on a private X server (the picture needs OpenGL). The images are for
# looking at; they are not committed.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVEL_BUILD_DIR:-$here/build/default}
out=$(mkdir -p "${1:-$here/build/screenshots/video}" && cd "${1:-$here/build/screenshots/video}" && pwd)

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target karvel karvel-cli -j 2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
export XDG_RUNTIME_DIR="$work/runtime" KARVEL_AUDIO=null
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=640x360:rate=25:d=30 -f lavfi -i sine=frequency=440:d=30 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/練習動画.mp4"
"$build/src/cli/karvel-cli" library import-video "$work/練習動画.mp4" >/dev/null

cat > "$work/drive.sh" <<DRIVE
#!/bin/sh
set -eu
"$build/src/app/karvel" >"$work/app.log" 2>&1 &
app=\$!
window=""
for _ in \$(seq 50); do
    window=\$(xdotool search --onlyvisible --name KARVEL 2>/dev/null | head -1) && [ -n "\$window" ] && break
    sleep 0.2
done
xdotool windowmove "\$window" 0 0 windowsize "\$window" 900 1000
sleep 1
import -window root -crop 900x1000+0+0 "$out/library.png"
# The first card of the library, below the banner, the add card and the counters.
xdotool mousemove 300 420 click 1
sleep 3
import -window root -crop 900x1000+0+0 "$out/video-playing.png"
kill "\$app"
DRIVE
chmod +x "$work/drive.sh"
"$here/tests/support/quick/run-under-window-manager.sh" "$work/drive.sh"
echo "$out/library.png $out/video-playing.png"
