#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test headless
# (widget tests offscreen, browser-view tests under Xvfb). Ends with ctest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SILVAR_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
SILVAR_BUILD_DIR=$build bash "$here/scripts/build.sh" -DSILVAR_BUILD_TESTS=ON -DSILVAR_BUILD_BENCH=ON
cd "$build"
# Tests get their own registry file, never the user's.
export SILVAR_REGISTRY_FILE="$build/test-registry.ini"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# -noreset: the server must not reset between two test processes, or a
# process that connects during the reset is refused.
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest --output-on-failure -j "$(nproc)" --timeout 600
