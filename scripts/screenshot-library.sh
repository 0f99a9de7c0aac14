#!/bin/sh
# Renders the library and playlist screens to PNG files for review:
#   scripts/screenshot-library.sh [output folder]   (default: build/screenshots/library)
# The images are for looking at; they are not committed.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVEL_BUILD_DIR:-$here/build/libui}
out=${1:-$here/build/screenshots/library}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target library_screen_bench -j 2
QT_QPA_PLATFORM=offscreen "$build/bench/ui_library/library_screen_bench" --screenshots "$out"
