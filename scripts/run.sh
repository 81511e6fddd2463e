#!/usr/bin/env bash
# Installs what is needed, builds, registers the database engine once and
# starts the program on the demo catalog (program folder: build/program).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SILVAR_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
SILVAR_BUILD_DIR=$build bash "$here/scripts/build.sh" -DSILVAR_BUILD_TESTS=OFF -DSILVAR_BUILD_BENCH=OFF
cd "$build/program"
# The engine installer registers the engine and its files; run it once.
./Drivers/BDE.exe --if-missing
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$build/bin/silvar"
fi
exec "$build/bin/silvar"
