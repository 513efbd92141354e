#!/usr/bin/env bash
# bench/engine-against.sh REVISION [CPU]: this tree's engine against the
# engine of an earlier revision of this repository (a commit, tag or branch;
# 8580657, the table-free engine before the AVX-512 kernel, is the one the
# figures of docs/performance.md compare with), on the instances of make
# bench. First each kernel this CPU runs, of both engines, and the plain
# search, one pinned CPU (CPU, 2 by default); then both engines on every CPU
# against one thread at n = 10^3, 10^6 and 10^7. The earlier engine is taken
# from git (git archive into build/engine-REVISION) and built with
# knapsack-engine-speed's own source and the Release build's flags. Rounds
# interleave the measures so that a slow spell of a shared machine falls on
# all of them; figures are medians (ROUNDS of them, 5 by default;
# THREADS=no leaves out the thread table, THREADS=only prints it alone).
# Run from anywhere after make bench (or cmake --build build --target
# knapsack-engine-speed).
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bench/engine-against.sh REVISION [CPU]   (e.g. 8580657 12)" >&2
  exit 2
fi
declare -A m
cd "$(dirname "$0")/.."
revision=$1
cpu=${2:-2}
rounds=${ROUNDS:-5}
commit=$(git rev-parse --short "$revision^{commit}")
new=build/knapsack-engine-speed
old_dir=build/engine-$commit
old=$old_dir/knapsack-engine-speed
[ -x "$new" ] || cmake --build build --target knapsack-engine-speed
if [ ! -x "$old" ]; then
  rm -rf "$old_dir" && mkdir -p "$old_dir"
  git archive "$commit" src | tar -x -C "$old_dir"
  # The flags of the project's Release build of the engine; the older
  # engine is header-only.
  ${CXX:-g++} -std=c++20 -O3 -DNDEBUG -ffp-contract=off -DLANDED_ENGINE \
    -I "$old_dir/src" -I bench bench/engine-speed.cpp -o "$old" -pthread
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The kernels this CPU runs, fastest first (the others would fall back to
# the next one and measure it twice).
kernels=(avx2 portable)
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
grep -qw avx2 <<<"$flags" || kernels=(portable)
grep -qw avx512f <<<"$flags" && grep -qw avx512vl <<<"$flags" && kernels=(avx512 "${kernels[@]}")
# The older engine's kernels: AVX2 and portable.
old_kernels=(avx2 portable)
grep -qw avx2 <<<"$flags" || old_kernels=(portable)
fastest=${kernels[0]}
name() { case $1 in avx512) echo AVX-512 ;; avx2) echo AVX2 ;; *) echo portable ;; esac; }

echo "this tree (new) against $revision ($commit, old); $($new --cpu)"
# n lo hi budget plain-budget
sizes=("100 1 1000 40000000 200000" "1000 1 1000 8000000 20000" "10000 1 1000 800000 2000"
  "1000 -2147483648 2147483647 4000000 20000" "1000000 1 1000 32768 20" "10000000 1 1000 8192 2")
[ "${THREADS:-yes}" = only ] && sizes=()
if [ ${#sizes[@]} -gt 0 ]; then
  echo "one CPU ($cpu), item-evaluations/s, medians of $rounds interleaved rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
  short() { case $1 in avx512) echo 512 ;; avx2) echo AVX2 ;; *) echo port ;; esac; }
  header=$(printf '%9s %7s |' n values)
  for k in "${old_kernels[@]}"; do header+=$(printf ' %9s' "old $(short "$k")"); done
  header+=' |'
  for k in "${kernels[@]}"; do header+=$(printf ' %9s' "$(name "$k")"); done
  header+=$(printf ' | %9s |' plain)
  for k in "${old_kernels[@]}"; do header+=$(printf ' %9s' "$(short "$k")/old"); done
  echo "$header same best, MB (new, old)"
fi
for size in "${sizes[@]}"; do
  read -r n lo hi budget plain_budget <<<"$size"
  declare -A runs=()
  same=yes
  fitness=
  for ((r = 0; r < rounds; r++)); do
    for k in "${old_kernels[@]/#/old-}" "${kernels[@]}" plain; do
      b=$budget
      [ "$k" = plain ] && b=$plain_budget
      # The portable kernels, far slower, on a quarter of the budget.
      case $k in *portable) b=$((budget / 4 > 0 ? budget / 4 : 1)) ;; esac
      if [ "${k#old-}" != "$k" ]; then
        line=$(taskset -c "$cpu" "$old" "$n" "$lo" "$hi" "$b" "${k#old-}" 1)
      else
        line=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$b" "$k" 1)
      fi
      read -r speed fit mb <<<"$line"
      runs[$k]+="$speed "
      runs[$k.mb]=$mb
      # Every engine with the full budget must find the same best.
      if [ "$k" != plain ] && [ "$b" = "$budget" ]; then
        [ -z "$fitness" ] && fitness=$fit
        [ "$fit" = "$fitness" ] || same=NO
      fi
    done
  done
  # The plain search's budget through the new engine: the same best.
  check=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$plain_budget" "$fastest" 1 | cut -d' ' -f2)
  plain_fit=$(taskset -c "$cpu" "$new" "$n" "$lo" "$hi" "$plain_budget" plain 1 | cut -d' ' -f2)
  [ "$check" = "$plain_fit" ] || same=NO
  for k in "${old_kernels[@]/#/old-}" "${kernels[@]}" plain; do
    m[$k]=$(tr ' ' '\n' <<<"${runs[$k]}" | grep . | median)
  done
  label=1..1000
  [ "$hi" = 2147483647 ] && label=32-bit
  row=$(printf '%9s %7s |' "$n" "$label")
  for k in "${old_kernels[@]}"; do row+=$(printf ' %9.3g' "${m[old-$k]}"); done
  row+=' |'
  for k in "${kernels[@]}"; do row+=$(printf ' %9.3g' "${m[$k]}"); done
  row+=$(printf ' | %9.3g |' "${m[plain]}")
  for k in "${old_kernels[@]}"; do row+=$(printf ' %9s' "$(ratio "${m[$k]}" "${m[old-$k]}")"); done
  echo "$row $same, ${runs[$fastest.mb]} ${runs[old-${old_kernels[0]}.mb]}"
  unset runs
done

[ "${THREADS:-yes}" = no ] && exit 0
# Each engine on one thread scans `per` draws, on every CPU `per` times the
# CPU count, so that both measures last about a second or more and the
# threads' start and the last blocks' wait weigh alike. The same budget
# must give both engines the same best.
cpus=$(nproc)
[ ${#sizes[@]} -gt 0 ] && echo
echo "every CPU ($cpus) against one thread, item-evaluations/s, medians of $rounds interleaved rounds; kernels: $(name "$fastest") (new), $(name "${old_kernels[0]}") ($commit)"
echo "one thread: per draws; every CPU: per x $cpus draws. The schedule is built before the clock starts (the older engine's: a build timed just before is taken off); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s %9s | %9s %9s %7s | %9s %9s %7s | %s\n' n per "1 thread" "all" speedup \
  "$commit 1" "all" speedup "same best"
for size in "1000 100000000" "1000000 61440" "10000000 7680"; do
  read -r n per <<<"$size"
  all=$((per * cpus > 4294967295 ? 4294967295 : per * cpus))
  declare -A runs=()
  same=yes
  declare -A fitness=()
  for ((r = 0; r < rounds; r++)); do
    for run in "new 1" "new 0" "old 1" "old 0"; do
      read -r which threads <<<"$run"
      program=$new
      kernel=$fastest
      [ "$which" = old ] && program=$old && kernel=${old_kernels[0]}
      budget=$per
      [ "$threads" = 0 ] && budget=$all
      read -r speed fit _ < <("$program" "$n" 1 1000 "$budget" "$kernel" "$threads")
      runs[$run]+="$speed "
      [ -z "${fitness[$budget]:-}" ] && fitness[$budget]=$fit
      [ "$fit" = "${fitness[$budget]}" ] || same=NO
    done
  done
  for run in "new 1" "new 0" "old 1" "old 0"; do
    m[$run]=$(tr ' ' '\n' <<<"${runs[$run]}" | grep . | median)
  done
  printf '%9s %9s | %9.3g %9.3g %7s | %9.3g %9.3g %7s | %s\n' "$n" "$per" \
    "${m[new 1]}" "${m[new 0]}" "$(ratio "${m[new 0]}" "${m[new 1]}")" \
    "${m[old 1]}" "${m[old 0]}" "$(ratio "${m[old 0]}" "${m[old 1]}")" "$same"
  unset runs fitness
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
