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
status=0
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest --output-on-failure -j "$(nproc)" --timeout 600 ||
  status=$?

# The fuzz harnesses, built with clang in a folder of their own beside the
# main build (which uses the default compiler): each planted-bug canary, then
# a run of a few seconds per harness. Left out where clang is missing.
if command -v clang++ >/dev/null 2>&1; then
  fuzzbuild=$build/fuzz
  if CXX=clang++ cmake -S "$here" -B "$fuzzbuild" -G Ninja -DSILVAR_FUZZ_ONLY=ON \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
     cmake --build "$fuzzbuild" -j "$(nproc)"; then
    (cd "$fuzzbuild" && ctest --output-on-failure -j 2 --timeout 300) || status=$?
  else
    status=1
  fi
else
  echo "test.sh: no clang++, the fuzz harnesses are not run" >&2
fi
exit $status
