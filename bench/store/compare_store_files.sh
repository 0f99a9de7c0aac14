#!/usr/bin/env bash
# Runs the same 1,000 library and playlist operations through two builds of karvel-cli, with the
# same UUIDs (FixedUuids.cpp) and a frozen clock (faketime, Debian's package), and compares the
# four store files byte for byte.
#   bench/store/compare_store_files.sh OLD_KARVEL_CLI NEW_KARVEL_CLI [COUNT]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
old="$1" new="$2" count="${3:-1000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

c++ -shared -fPIC -O2 $(pkg-config --cflags Qt6Core) -o "$work/fixed-uuids.so" "$here/FixedUuids.cpp" $(pkg-config --libs Qt6Core)
python3 - "$work/song.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(8000)
    out.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000))) for i in range(8000)))
PY
printf '[00:01.00]いち\n[00:02.50]に\n' > "$work/song.lrc"

for build in old new; do
  echo 0 > "$work/uuids-$build"
  KARVEL_UUID_COUNT_FILE="$work/uuids-$build" \
  LD_PRELOAD="$work/fixed-uuids.so:/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1" \
  FAKETIME="2026-12-15 09:00:00" DONT_FAKE_MONOTONIC=1 \
    python3 "$here/cli_store_operations.py" "${!build}" "$work/$build" "$work/song.wav" "$work/song.lrc" --count "$count"
done

status=0
for file in library.json library-tombstones.json playlists.json playlists-tombstones.json; do
  if cmp -s "$work/old/karvel/$file" "$work/new/karvel/$file"; then
    echo "same: $file ($(wc -c < "$work/new/karvel/$file") bytes)"
  else
    echo "DIFFERENT: $file"; status=1
  fi
done
exit $status
