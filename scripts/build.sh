#!/usr/bin/env bash
# Builds the front-end (when present) and the native program in build/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
if [[ -f "$here/web/package.json" ]]; then
  (cd "$here/web" && npm run --silent build)
fi
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$here/build" -j "$jobs"
