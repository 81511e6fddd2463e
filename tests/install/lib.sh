# Shared by the install tests: a scratch folder, checks that name what failed,
# and a start of an installed program offscreen that ends after its start.
set -uo pipefail
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$scratch/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }
finish() { if ((failures)); then echo "$failures check(s) failed"; exit 1; fi; echo "all checks passed"; }

# start_installed EXE CWD HOME [ARG...]: one start with its own registry,
# the engine registered by the installed installer; the start's report in
# $HOME/stats, messages in $HOME/dialogs. Returns the program's exit code.
start_installed() {
  local exe=$1 cwd=$2 home=$3; shift 3
  mkdir -p "$home" "$cwd"
  local share; share=$(dirname "$(dirname "$exe")")/share/silvar
  SILVAR_REGISTRY_FILE=$home/registry.ini "$share/Drivers/BDE.exe" --if-missing >/dev/null || return 90
  (cd "$cwd" && env -u XDG_DATA_HOME HOME="$home" SILVAR_REGISTRY_FILE="$home/registry.ini" \
     QT_QPA_PLATFORM=offscreen SILVAR_QUIT_AFTER_START=1 SILVAR_START_STATS="$home/stats" \
     SILVAR_DIALOG_LOG="$home/dialogs" timeout 120 "$exe" "$@" >"$home/output" 2>&1)
}

# The number of makers the start showed in the tree.
tree_makers() { sed -n 's/^tree_top_level=//p' "$1/stats" 2>/dev/null; }
