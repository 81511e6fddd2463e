#!/usr/bin/env bash
# Installs what is needed, builds, registers the database engine once and
# starts the program in its program folder build/program. The build lays the
# demo catalog, templates and profiles into that folder only where they are
# missing, so the catalog edited there survives every rebuild.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SILVAR_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
SILVAR_BUILD_DIR=$build bash "$here/scripts/build.sh" -DSILVAR_BUILD_TESTS=OFF -DSILVAR_BUILD_BENCH=OFF
cd "$build/program"
echo "Program folder: $build/program (catalog: system/phones.db; the built demo is in $build/demo)"
# The engine installer registers the engine and its files; run it once.
./Drivers/BDE.exe --if-missing
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$build/bin/silvar"
fi
exec "$build/bin/silvar"
