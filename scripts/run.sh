#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessavaron.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
exec "$here/build/src/shell/tessavaron"
