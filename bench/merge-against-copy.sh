#!/usr/bin/env bash
# bench/merge-against-copy.sh [BUILD]: knapsack-rs-merge of 1000 and of 10000 one-run
# folders (one per array task, as knapsack-rs-trace --ioh writes them: n =
# 100, 1000 evaluations, a seed each) into a new DEST, against a plain
# cp -r of the same folders into one; the medians of ROUNDS rounds (3 by
# default), the two measures interleaved, in TMPDIR. The merge's own time
# per KB shows whether it grows linearly with the bytes merged. Run from
# anywhere after make (BUILD: build by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-3}
trace=$build/knapsack-rs-trace
merge=$build/knapsack-rs-merge
[[ -x $trace && -x $merge ]] || { echo "build the programs first: make" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/knapsack-merge-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The tasks' folders, made four at a time.
seq 1 10000 | xargs -P 4 -I{} sh -c \
  '"$0" examples/uncorrelated-100.txt 1000 {} --ioh "$1/tasks/{}" >/dev/null' "$trace" "$work"
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%s, TMPDIR=%s, medians of %s rounds\n\n' "$(nproc) CPUs" "${TMPDIR:-/tmp}" "$rounds"
printf '%8s | %10s | %10s | %10s | %8s | %12s\n' folders "files KB" "merge s" "cp -r s" ratio "merge us/KB"
for count in 1000 10000; do
  folders=()
  for ((i = 1; i <= count; ++i)); do folders+=("$work/tasks/$i"); done
  # The files' bytes (the folders' own entries left out).
  kb=$(find "${folders[@]}" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", s / 1024 }')
  merge_times=() copy_times=()
  for ((round = 1; round <= rounds; ++round)); do
    rm -rf "$work/merged" "$work/copied"
    start=$(now)
    "$merge" "$work/merged" "${folders[@]}"
    merge_times+=("$(echo "$(now) - $start" | bc)")
    mkdir "$work/copied"
    start=$(now)
    cp -r "${folders[@]}" "$work/copied/"
    copy_times+=("$(echo "$(now) - $start" | bc)")
  done
  m=$(printf '%s\n' "${merge_times[@]}" | median)
  c=$(printf '%s\n' "${copy_times[@]}" | median)
  awk -v n="$count" -v kb="$kb" -v m="$m" -v c="$c" \
    'BEGIN { printf "%8d | %10d | %10.3f | %10.3f | %7.2fx | %12.2f\n", n, kb, m, c, m / c, m * 1e6 / kb }'
done
