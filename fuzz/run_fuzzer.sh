#!/usr/bin/env bash
# Runs one libFuzzer harness for a few seconds over its seed corpus.
#   run_fuzzer.sh clean  <fuzzer> <seed corpus> <work folder> <seconds>
#     passes when the run ends without a finding;
#   run_fuzzer.sh canary <fuzzer> <seed corpus> <work folder> <seconds>
#     the build with a planted bug: passes only when the run finds it (a
#     crash file is written) within the time.
# New inputs go to a scratch corpus in the work folder, never to the seeds.
set -uo pipefail
mode=$1 fuzzer=$2 seeds=$3 work=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus" "$work/found"
# A canary run mutates from a fixed seed, so that it takes the same steps on
# every machine for a given build and corpus: how soon a planted bug is found
# then does not depend on luck (the index's took from 1 s to over 3 minutes
# with a random seed). A clean run takes a new seed each time.
seed=()
if [ "$mode" = canary ]; then seed=(-seed=5); fi
"$fuzzer" "${seed[@]}" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$work/found/" "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
findings=$(find "$work/found" -type f | wc -l)
case $mode in
  clean)
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
      tail -n 60 "$work/log"
      echo "run_fuzzer: $(basename "$fuzzer") found a fault (exit $status); inputs in $work/found" >&2
      exit 1
    fi
    grep -E "stat::number_of_executed_units" "$work/log" || true
    ;;
  canary)
    if [ "$findings" -eq 0 ]; then
      tail -n 30 "$work/log"
      echo "run_fuzzer: the planted bug of $(basename "$fuzzer") was not found in ${seconds}s" >&2
      exit 1
    fi
    grep -m1 -E "ERROR: |runtime error" "$work/log" || true
    echo "run_fuzzer: planted bug found: $(find "$work/found" -type f | head -n1)"
    ;;
  *)
    echo "run_fuzzer: mode is clean or canary" >&2
    exit 2
    ;;
esac
