#!/bin/bash
# Renders the player screen to PNG with the tools panel open (lyrics showing) and closed.
# Usage: scripts/screenshot-player.sh [output folder]   (default: build/player/screenshots)
# With --measure, also plays a 60-minute track and prints the player's CPU share.
# KARVEL_PLAYER_BUILD chooses the build folder (default: build/player).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KARVEL_PLAYER_BUILD:-$root/build/player}"
out="${1:-$build/screenshots}"
[[ "${1:-}" == --measure ]] && out="$build/screenshots"
mkdir -p "$out"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 player_snapshot >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
export XDG_RUNTIME_DIR="$work/runtime" KARVEL_AUDIO=null QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

ffmpeg -y -loglevel error -f lavfi -i "sine=frequency=220:duration=40,volume='0.2+0.8*abs(sin(t/3))':eval=frame" -ac 2 "$work/song.wav"
cat > "$work/song.lrc" <<'LRC'
[ti:練習曲]
[00:00.00]沈むように溶けてゆくように
[00:00.20]二人だけの空が広がる夜に
[00:05.00]さよならだけだった
[00:10.00]その一言で全てが分かった
[00:15.00]日が沈み出した空と君の姿
LRC

"$build/bench/player/player_snapshot" --audio "$work/song.wav" --lyrics "$work/song.lrc" --tools open --png "$out/player-tools-open.png"
"$build/bench/player/player_snapshot" --audio "$work/song.wav" --lyrics "$work/song.lrc" --tools closed --png "$out/player-tools-closed.png"
echo "wrote $out/player-tools-open.png and $out/player-tools-closed.png"

if [[ "${1:-}" == --measure ]]; then
    ffmpeg -y -loglevel error -f lavfi -i "sine=frequency=220:duration=3600" -ac 2 -ar 44100 "$work/long.wav"
    "$build/bench/player/player_snapshot" --audio "$work/long.wav" --lyrics "$work/song.lrc" --tools open --measure 20
fi
