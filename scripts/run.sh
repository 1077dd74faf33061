#!/usr/bin/env bash
# Installs what rudu needs, builds it, lays out a portable program folder
# (default: ~/rudu) with a fresh collection database and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-$HOME/rudu}"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cmake --install build --prefix "$folder"
exec "$folder/qmsx"
