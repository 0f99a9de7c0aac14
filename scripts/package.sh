#!/usr/bin/env bash
# Builds a release and makes build/package/karvel_<version>_amd64.deb. The binaries are built
# with debug information and stripped into the package; its runtime dependencies come from
# dpkg-shlibdeps, plus the QML modules and the font Qt loads at run time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DKARVEL_BUILD_TESTS=OFF -DKARVEL_BUILD_BENCH=OFF -DKARVEL_ICON_CACHE=OFF
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)

package=$(ls "$build"/karvel_*_amd64.deb)
lintian --info --fail-on error "$package"
echo "$package"
