#!/usr/bin/env bash
# Replays the loader fuzzer's corpus, then fuzzes for SECONDS seconds from
# it, and prints the figures: executions, corpus size, speed. New inputs go
# to a working corpus in the build directory, never into fuzz/corpus/.
# Usage: fuzz/run.sh path/to/knapsack-fuzz-loader SECONDS
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=$2
cd "$(dirname "$0")/.."
# -malloc_limit_mb: an allocation sized by a claimed item count (2e9 items
# are 8 GB) fails the run, while loading a real input of a few kilobytes
# needs well under a megabyte. -timeout: a hang fails too.
flags=(-malloc_limit_mb=16 -rss_limit_mb=1024 -timeout=10 -max_len=4096
  -dict=fuzz/loader.dict -print_final_stats=1)

seeds=(fuzz/corpus/loader/*)
echo "replaying the ${#seeds[@]} inputs of fuzz/corpus/loader"
"$fuzzer" "${flags[@]}" "${seeds[@]}" >"${fuzzer}.replay.log" 2>&1 ||
  { cat "${fuzzer}.replay.log"; exit 1; }

work=$(dirname "$fuzzer")/loader-corpus
mkdir -p "$work"
log=${fuzzer}.log
echo "fuzzing for $seconds s (working corpus $work, log $log)"
if ! "$fuzzer" "${flags[@]}" -max_total_time="$seconds" -artifact_prefix="$(dirname "$fuzzer")/" \
  "$work" fuzz/corpus/loader >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "the loader fuzzer failed; the input that failed is in $(dirname "$fuzzer")/"
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
# The DONE line: "cov: EDGES ft: FEATURES corp: INPUTS/SIZE ...", the corpus
# as libFuzzer keeps it (the working directory also holds superseded inputs).
read -r edges corpus < <(sed -n 's/.*DONE *cov: \([0-9]*\) .*corp: \([^ ]*\).*/\1 \2/p' "$log")
echo "loader fuzzer: $runs executions ($speed/s), corpus of ${corpus%/*} inputs" \
  "(${corpus#*/}), $edges edges covered, no failure"
