#!/usr/bin/env bash
# Configures and builds into build/ (or $SILVAR_BUILD_DIR). Extra arguments go
# to cmake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SILVAR_BUILD_DIR:-$here/build}
jobs=$(nproc)
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$jobs"
