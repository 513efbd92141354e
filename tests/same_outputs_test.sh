#!/usr/bin/env bash
# The programs of two builds give the same bytes: stdout, stderr, exit status,
# the --solution file and the --ioh data set of each run, on a grid of
# instances x budgets x seeds, and the instance programs' outputs. Made for a
# cross build against the host's: the second build's programs run under
# KNAPSACK_EMULATOR, or else under the emulator its CMake cache names.
# Usage: same_outputs_test.sh BUILD OTHER_BUILD; run from the repository.
set -u
build=$(realpath "$1")
other=$(realpath "$2")
if [[ -z ${KNAPSACK_EMULATOR+set} ]]; then
  KNAPSACK_EMULATOR=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
    "$other/CMakeCache.txt" | tr ';' ' ')
fi
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
programs=(knapsack-rs knapsack-rs-trace knapsack-rs-gen knapsack-rs-convert)
for program in "${programs[@]}"; do
  [[ -x $build/$program && -x $other/$program ]] ||
    { echo "FAIL $program: not built in both $build and $other"; exit 1; }
done
first=$build
second=$(emulated_build "$other")
echo "comparing $build with $other${KNAPSACK_EMULATOR:+ under $KNAPSACK_EMULATOR}"

# same NAME PROGRAM ARGUMENT...: runs the program of each build in a new
# folder of its own, first/ and second/ (so that the relative names the runs
# write agree), then compares the two folders: the streams, the status and
# every file the run wrote.
cases=0
same() {
  local name=$1 program=$2 side
  shift 2
  cases=$((cases + 1))
  rm -rf "$tmp/run"
  for side in first second; do
    mkdir -p "$tmp/run/$side"
    (cd "$tmp/run/$side" && "${!side}/$program" "$@" >stdout 2>stderr; echo $? >status)
  done
  if ! diff -r "$tmp/run/first" "$tmp/run/second" >"$tmp/diff"; then
    fail "$name" "$program $*: $(head -c 2000 "$tmp/diff")"
  fi
}

instances=$tmp/instances
mkdir "$instances"
printf '1\n3\n2\n1\n' >"$instances/one.txt"
cp examples/four-items.txt examples/uncorrelated-100.txt examples/inverse-500.txt \
  examples/strongly-1000.txt "$instances/"
"$build/knapsack-rs-gen" uncorrelated 5000 1000 7 >"$instances/uncorrelated-5000.txt"

# The instance programs: every class, seeds at both ends of 32 bits.
for class in uncorrelated weakly strongly inverse almost subset similar; do
  for seed in 0 1 4294967295; do
    same "gen $class seed $seed" knapsack-rs-gen "$class" 50 1000 "$seed"
  done
done
same "gen, the 5000 items" knapsack-rs-gen uncorrelated 5000 1000 7
for layout in kp items pairs csv; do
  same "convert $layout" knapsack-rs-convert "$layout" "$PWD/tests/data/convert/$layout.txt"
done

# The grid: each run of knapsack-rs, and of knapsack-rs-trace with its
# solution file and its data set.
for instance in one four-items uncorrelated-100 inverse-500 strongly-1000 uncorrelated-5000; do
  for budget in 1 10 1000 100000; do
    for seed in 0 1 2 12345 4294967295; do
      file=$instances/$instance.txt
      same "$instance $budget $seed" knapsack-rs "$file" "$budget" "$seed"
      same "trace $instance $budget $seed" knapsack-rs-trace "$file" "$budget" "$seed" \
        --solution solution.txt --ioh ioh
    done
  done
done

# Warnings and failures: the same messages.
printf '2\n1 2\n3.5 4\n10\n' >"$instances/decimal.txt"
same "warnings" knapsack-rs "$instances/four-items.txt" 12xyz abc
same "trace warnings" knapsack-rs-trace "$instances/four-items.txt" 1e3 -1
same "missing file" knapsack-rs "$instances/none.txt" 10 1
same "malformed file" knapsack-rs-trace "$instances/decimal.txt" 10 1
same "usage" knapsack-rs "$instances/four-items.txt" 10
same "trace usage" knapsack-rs-trace "$instances/four-items.txt" 10 1 --bad

((failures)) || echo "ok   $cases cases byte for byte the same"
finish
