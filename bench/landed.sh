#!/usr/bin/env bash
# bench/landed.sh [COMMIT] [CPU]: the engine of an earlier commit (8580657,
# the table-free engine before the AVX-512 kernel, unless told) beside this
# tree's kernels and the plain search, one pinned CPU, on the instances of
# make bench; then this tree's engine on every CPU against one thread at
# n = 10^3, 10^6 and 10^7. The earlier engine is taken from git (git archive
# into build/landed-COMMIT) and built with knapsack-engine-speed's own
# source. Rounds interleave the measures so that a slow spell of a shared
# machine falls on all of them; figures are medians (ROUNDS of them, 5 by
# default; THREADS=no leaves out the thread table, THREADS=only prints it
# alone). Run from anywhere after make bench (or cmake --build build
# --target knapsack-engine-speed).
set -euo pipefail
declare -A m
cd "$(dirname "$0")/.."
commit=${1:-8580657}
cpu=${2:-2}
rounds=${ROUNDS:-5}
new=build/knapsack-engine-speed
old_dir=build/landed-$commit
old=$old_dir/knapsack-engine-speed
[ -x "$new" ] || cmake --build build --target knapsack-engine-speed
if [ ! -x "$old" ]; then
  rm -rf "$old_dir" && mkdir -p "$old_dir"
  git archive "$commit" src | tar -x -C "$old_dir"
  # The flags of the project's Release build of the engine.
  ${CXX:-g++} -std=c++20 -O3 -DNDEBUG -ffp-contract=off -DLANDED_ENGINE \
    -I "$old_dir/src" -I bench bench/engine-speed.cpp -o "$old" -pthread
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# n lo hi budget plain-budget
sizes=("100 1 1000 40000000 200000" "1000 1 1000 8000000 20000" "10000 1 1000 800000 2000"
  "1000 -2147483648 2147483647 4000000 20000" "1000000 1 1000 32768 20" "10000000 1 1000 8192 2")
kernels=(avx512 avx2 portable)
[ "${THREADS:-yes}" = only ] && sizes=()
[ ${#sizes[@]} -gt 0 ] && echo "one CPU ($cpu), item-evaluations/s, medians of $rounds interleaved rounds; $(lscpu | sed -n 's/^Model name: *//p')"
[ ${#sizes[@]} -gt 0 ] && printf '%9s %7s | %9s %9s | %9s %9s %9s | %9s | %7s %7s %7s | %s\n' n values landed "landed p" \
  AVX-512 AVX2 portable plain 512/lnd 2/lnd p/lnd-p "same best, MB (new, landed)"
for size in "${sizes[@]}"; do
  read -r n lo hi budget plain_budget <<<"$size"
  declare -A runs=()
  same=yes
  fitness=
  for ((r = 0; r < rounds; r++)); do
    for k in landed landedp "${kernels[@]}" plain; do
      b=$budget
      [ "$k" = plain ] && b=$plain_budget
      # The portable kernels, far slower, on a quarter of the budget.
      [ "$k" = portable ] || [ "$k" = landedp ] && b=$((budget / 4 > 0 ? budget / 4 : 1))
      if [ "$k" = landed ]; then
        line=$(taskset -c "$cpu" "$old" "$n" "$lo" "$hi" "$b" avx2 1)
      elif [ "$k" = landedp ]; then
        line=$(taskset -c "$cpu" "$old" "$n" "$lo" "$hi" "$b" portable 1)
      else
        line=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$b" "$k" 1)
      fi
      read -r speed fit mb <<<"$line"
      runs[$k]+="$speed "
      runs[$k.mb]=$mb
      # Every engine with the full budget must find the landed engine's best.
      if [ "$k" != plain ] && [ "$k" != portable ] && [ "$k" != landedp ]; then
        [ -z "$fitness" ] && fitness=$fit
        [ "$fit" = "$fitness" ] || same=NO
      fi
    done
  done
  # The plain search's budget through the new engine: the same best.
  check=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$plain_budget" avx512 1 | cut -d' ' -f2)
  plain_fit=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$plain_budget" plain 1 | cut -d' ' -f2)
  [ "$check" = "$plain_fit" ] || same=NO
  for k in landed landedp "${kernels[@]}" plain; do
    declare "m_$k=$(tr ' ' '\n' <<<"${runs[$k]}" | grep . | median)"
  done
  label=1..1000
  [ "$hi" = 2147483647 ] && label=32-bit
  printf '%9s %7s | %9.3g %9.3g | %9.3g %9.3g %9.3g | %9.3g | %6.2fx %6.2fx %6.2fx | %s, %s %s\n' \
    "$n" "$label" "$m_landed" "$m_landedp" "$m_avx512" "$m_avx2" "$m_portable" "$m_plain" \
    "$(ratio "$m_avx512" "$m_landed")" "$(ratio "$m_avx2" "$m_landed")" \
    "$(ratio "$m_portable" "$m_landedp")" \
    "$same" "${runs[avx512.mb]}" "${runs[landed.mb]}"
  unset runs
done

[ "${THREADS:-yes}" = no ] && exit 0
# Each engine on one thread scans `per` draws, on every CPU `per` times the
# CPU count, so that both measures last about a second or more and the
# threads' start and the last blocks' wait weigh alike. The same budget
# must give both engines the same best.
cpus=$(nproc)
[ ${#sizes[@]} -gt 0 ] && echo
echo "every CPU ($cpus) against one thread, item-evaluations/s, medians of $rounds interleaved rounds; $(lscpu | sed -n 's/^Model name: *//p')"
echo "one thread: per draws; every CPU: per x $cpus draws. The schedule is built before the clock starts (the landed engine's: a build timed just before is taken off); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s %9s | %9s %9s %7s | %9s %9s %7s | %s\n' n per "1 thread" "all" speedup \
  "landed 1" "all" speedup "same best"
for size in "1000 100000000" "1000000 61440" "10000000 7680"; do
  read -r n per <<<"$size"
  all=$((per * cpus > 4294967295 ? 4294967295 : per * cpus))
  declare -A runs=()
  same=yes
  declare -A fitness=()
  for ((r = 0; r < rounds; r++)); do
    for run in "new 1" "new 0" "landed 1" "landed 0"; do
      read -r which threads <<<"$run"
      program=$new
      kernel=avx512
      [ "$which" = landed ] && program=$old && kernel=avx2
      budget=$per
      [ "$threads" = 0 ] && budget=$all
      read -r speed fit _ < <("$program" "$n" 1 1000 "$budget" "$kernel" "$threads")
      runs[$run]+="$speed "
      [ -z "${fitness[$budget]:-}" ] && fitness[$budget]=$fit
      [ "$fit" = "${fitness[$budget]}" ] || same=NO
    done
  done
  for run in "new 1" "new 0" "landed 1" "landed 0"; do
    m[$run]=$(tr ' ' '\n' <<<"${runs[$run]}" | grep . | median)
  done
  printf '%9s %9s | %9.3g %9.3g %6.1fx | %9.3g %9.3g %6.1fx | %s\n' "$n" "$per" \
    "${m[new 1]}" "${m[new 0]}" "$(ratio "${m[new 0]}" "${m[new 1]}")" \
    "${m[landed 1]}" "${m[landed 0]}" "$(ratio "${m[landed 0]}" "${m[landed 1]}")" "$same"
  unset runs fitness
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
