#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the world clock.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF -DKX_BENCH=OFF
cmake --build build/release
tools/makedata.sh build/release/apps ||
  echo "Some data files could not be made (see above); the world clock runs without them."
if [ -x build/release/apps/Vantorel ]; then
  exec build/release/apps/Vantorel "$@"
fi
echo "The world clock program is not built yet: only the library and its tests exist so far."
