#!/usr/bin/env bash
# Builds everything and starts the program (on the desktop, or under
# xvfb-run -a). The first login is the built-in administrator "admin".
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/bin/Orvalite2 ]; then
  exec build/bin/Orvalite2 "$@"
fi
echo "The build did not produce build/bin/Orvalite2; see the messages above." >&2
exit 1
