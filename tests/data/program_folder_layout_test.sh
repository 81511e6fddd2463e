#!/usr/bin/env bash
# A rebuild never replaces the program folder's catalog, templates or
# profiles: a scratch project wired like the real build (lay_out_project/)
# is built, the catalog and a template in its program folder are edited, the
# catalog source is changed, and after the rebuild the demo folder holds the
# new catalog while the program folder still holds the edits. A file missing
# from the program folder is laid in again.
#   program_folder_layout_test.sh <project source> <scratch folder>
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }
same() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', not '$2'"; }

echo "demo catalog 1" > "$scratch/phones.txt"
cmake -S "$source_dir/tests/data/lay_out_project" -B "$scratch/build" -G Ninja \
  -DSILVAR_SOURCE="$source_dir" -DCATALOG_SOURCE="$scratch/phones.txt" >/dev/null
cmake --build "$scratch/build" >/dev/null
program=$scratch/build/program
demo=$scratch/build/demo
same "$program/system/phones.db" "demo catalog 1"   # a new program folder gets the demo
same "$program/main/template.htm" "template"
test -d "$program/main/img" || fail "no main/img in the program folder"

# The user edits the catalog and a template and deletes a sample profile.
echo "user's catalog" > "$program/system/phones.db"
echo "user's template" > "$program/main/template.htm"
rm "$program/userprofile/sample.fpf"
# The catalog source changes (a pull), and the build runs again.
sleep 1
echo "demo catalog 2" > "$scratch/phones.txt"
cmake --build "$scratch/build" >/dev/null
same "$demo/system/phones.db" "demo catalog 2"      # the demo is rebuilt ...
same "$program/system/phones.db" "user's catalog"   # ... the user's catalog stays
same "$program/main/template.htm" "user's template"
same "$program/userprofile/sample.fpf" "profile"     # missing: laid in again
ls -A "$program/system" "$program/main" | grep -q 'lay-tmp' && fail "a temporary file was left"

# With no catalog in the program folder, the demo's is laid in.
rm "$program/system/phones.db"
cmake --build "$scratch/build" >/dev/null
same "$program/system/phones.db" "demo catalog 2"
rm -rf "$scratch"
echo "PASS"
