#!/usr/bin/env bash
# Builds everything and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/bin/Orvalite2 ]; then
  exec build/bin/Orvalite2 "$@"
fi
echo "Built the libraries in build/bin. The program Orvalite2 is not there yet:"
echo "its window arrives with the application shell; see README.md."
