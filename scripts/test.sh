#!/usr/bin/env bash
# Installs what rudu needs, builds it with warnings as errors and runs the
# whole test suite. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer (in its own build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
options=(-DRUDU_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options+=(-DRUDU_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2
