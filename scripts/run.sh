#!/usr/bin/env bash
# Installs what is missing, builds KARVEL and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target karvel karvel-cli -j"$(nproc)"
exec build/default/src/app/karvel "$@"
