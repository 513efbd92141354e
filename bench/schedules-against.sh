#!/usr/bin/env bash
# bench/schedules-against.sh REVISION: how long building the engine of an
# instance takes (its schedules), on one CPU and on every CPU this process
# may use, for this tree and for the engine of an earlier revision of this
# repository (b5411fc, before the schedules were built on several threads,
# is the one docs/performance.md compares with), at n = 10^5, 10^6
# and 10^7, values in 1..1000 and over the whole 32-bit range. The earlier
# engine is taken from git (git archive into build/schedules-COMMIT) and
# built with knapsack-schedule-speed's own source. Each figure is the median
# of ROUNDS builds (3 by default) in one process; the four measures of an
# instance take turns. Run from anywhere after cmake --build build --target
# knapsack-schedule-speed.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: bench/schedules-against.sh REVISION   (e.g. b5411fc)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
commit=$1
rounds=${ROUNDS:-3}
new=build/knapsack-schedule-speed
old_dir=build/schedules-$commit
old=$old_dir/knapsack-schedule-speed
[ -x "$new" ] || cmake --build build --target knapsack-schedule-speed
if [ ! -x "$old" ]; then
  rm -rf "$old_dir" && mkdir -p "$old_dir"
  git archive "$commit" src | tar -x -C "$old_dir"
  # The flags of the project's Release build of the engine.
  ${CXX:-g++} -std=c++20 -O3 -DNDEBUG -ffp-contract=off -I "$old_dir/src" \
    -I bench bench/schedule-speed.cpp "$old_dir/src/engine/FastRandomSearch.cpp" \
    -o "$old" -pthread
fi
cpus=$(nproc)
echo "engine build, seconds (median of $rounds), one CPU (taskset -c 0) and every CPU ($cpus); $(lscpu | sed -n 's/^Model name: *//p'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s %7s | %9s %9s | %9s %9s | %7s %7s | %s\n' n values "$commit 1" "$commit all" "now 1" "now all" "1/1" "all/1" "MB (now all, $commit all)"
for size in "100000 1 1000" "1000000 1 1000" "10000000 1 1000" \
  "100000 -2147483648 2147483647" "1000000 -2147483648 2147483647" "10000000 -2147483648 2147483647"; do
  read -r n lo hi <<<"$size"
  read -r old1 _ < <(taskset -c 0 "$old" "$n" "$lo" "$hi" "$rounds")
  read -r oldall oldmb < <("$old" "$n" "$lo" "$hi" "$rounds")
  read -r new1 _ < <(taskset -c 0 "$new" "$n" "$lo" "$hi" "$rounds")
  read -r newall newmb < <("$new" "$n" "$lo" "$hi" "$rounds")
  label=1..1000
  [ "$hi" = 2147483647 ] && label=32-bit
  printf '%9s %7s | %9.4f %9.4f | %9.4f %9.4f | %6.2fx %6.2fx | %s %s\n' "$n" "$label" \
    "$old1" "$oldall" "$new1" "$newall" \
    "$(awk -v a="$old1" -v b="$new1" 'BEGIN { print a / b }')" \
    "$(awk -v a="$old1" -v b="$newall" 'BEGIN { print a / b }')" "$newmb" "$oldmb"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
