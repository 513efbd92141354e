#!/usr/bin/env bash
# bench/split-against-whole.sh: one run of knapsack-rs-trace whole, then split in 3 and
# in 15 parts made one after the other (each on every usable CPU, as a job
# of its own would be), and the join of each split. Prints, per run, the
# CPU time (user + system) of the whole run and of the parts summed, their
# ratio, the wall time of each, and the join's wall time; the joined trace
# is checked against the whole run's. Rounds interleave the measures, each
# round in another order, so that a slow spell of a shared machine falls on
# all of them; figures are medians of ROUNDS rounds (5 by default), the
# ratio the median of each round's parts against that round's whole run. RUNS lists the runs as
# "INSTANCE BUDGET SEED", one a line (default: n = 1000 for 10^9
# evaluations, and n = 10^5, generated into build/, for 10^7 and for 10^8).
# Run from anywhere after
# make (build/knapsack-rs-trace and build/knapsack-rs-gen).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/knapsack-rs-trace
rounds=${ROUNDS:-5}
splits=(3 15)
large=build/bench-uncorrelated-100000.txt
[ -s "$large" ] || build/knapsack-rs-gen uncorrelated 100000 1000 1 >"$large"
runs=("examples/strongly-1000.txt 1000000000 1" "$large 10000000 1" "$large 100000000 1")
if [ -n "${RUNS:-}" ]; then mapfile -t runs <<<"$RUNS"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# timed NAME COMMAND...: appends "wall cpu" of the command (stdout to
# $work/NAME.out) to $work/NAME.times.
timed() {
  local name=$1 TIMEFORMAT='%R %U %S'
  shift
  local line
  line=$({ time "$@" >"$work/$name.out"; } 2>&1)
  read -r wall user sys <<<"$line"
  echo "$wall $(echo "$user + $sys" | bc)" >>"$work/$name.times"
}

# median FILE COLUMN
median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "knapsack-rs-trace whole and split, parts one after the other on every usable CPU" \
  "($(nproc) here), medians of $rounds rounds"
echo
printf '%-28s %12s %6s | %9s %9s | %9s %9s %7s | %9s | %s\n' instance evaluations parts \
  'whole s' 'whole cpu' 'parts s' 'parts cpu' 'cpu' 'join s' 'same'
# measure WHAT: one measure of the run (whole, or a split in WHAT parts).
measure() {
  if [[ $1 == whole ]]; then
    timed whole "$bin" "$instance" "$budget" "$seed"
    return
  fi
  local n=$1 k
  rm -f "$work/part.times"
  for ((k = 1; k <= n; ++k)); do
    timed part "$bin" "$instance" "$budget" "$seed" --part "$k/$n"
    mv "$work/part.out" "$work/p$n-$k"
  done
  awk '{ w += $1; c += $2 } END { print w, c }' "$work/part.times" >>"$work/split$n.times"
  # shellcheck disable=SC2046 # the part files
  timed "join$n" "$bin" "$instance" "$budget" "$seed" --join $(ls "$work"/p"$n"-*)
}

for run in "${runs[@]}"; do
  read -r instance budget seed <<<"$run"
  rm -f "$work"/*.times "$work"/*.ratios "$work"/differs*
  measures=(whole "${splits[@]}")
  for ((round = 0; round < rounds; ++round)); do
    # Each round in another order, so that no measure always comes first.
    for ((i = 0; i < ${#measures[@]}; ++i)); do
      measure "${measures[(i + round) % ${#measures[@]}]}"
    done
    for n in "${splits[@]}"; do
      cmp -s "$work/join$n.out" "$work/whole.out" || echo "join of $n parts differs" >"$work/differs$n"
      # This round's ratio, against this round's whole run.
      echo "$(tail -n 1 "$work/split$n.times" | cut -d' ' -f2) $(tail -n 1 "$work/whole.times" | cut -d' ' -f2)" |
        awk '{ print $1 / $2 }' >>"$work/split$n.ratios"
    done
  done
  for n in "${splits[@]}"; do
    printf '%-28s %12s %6s | %9.3f %9.3f | %9.3f %9.3f %6.3fx | %9.4f | %s\n' \
      "$(basename "$instance")" "$budget" "$n" "$(median "$work/whole.times" 1)" \
      "$(median "$work/whole.times" 2)" "$(median "$work/split$n.times" 1)" \
      "$(median "$work/split$n.times" 2)" "$(median "$work/split$n.ratios" 1)" \
      "$(median "$work/join$n.times" 1)" "$([ -e "$work/differs$n" ] && echo no || echo yes)"
  done
done
