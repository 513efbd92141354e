#!/usr/bin/env bash
# examples/campaign.sbatch run by hand, one array task at a time, as Slurm
# would run it: which run each task makes, its result file against a direct
# run, the defaults, and the errors (.ci/run runs it on a real Slurm).
# Usage: campaign_test.sh path/to/knapsack-rs; run from the repository.
set -u
program=$(realpath "$1")
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
emulate program
script=examples/campaign.sbatch
four=examples/four-items.txt
hundred=examples/uncorrelated-100.txt

# task ID [VAR=VALUE...]: runs one task of the script with these settings.
task() {
  local id=$1
  shift
  env SLURM_ARRAY_TASK_ID="$id" "$@" bash $script
}

# Every task of 2 instances x 3 seeds, in an order of their own: each makes the
# run that its number stands for, and its file holds what that run prints.
settings=(INSTANCES="$four $hundred" SEEDS=3 BUDGET=5000 RESULTS="$tmp/r" KNAPSACK_RS="$program")
for id in 6 1 4 2 5 3; do
  check "task $id of 6" 0 "" "" -- task $id "${settings[@]}"
done
for run in "four-items 1" "uncorrelated-100 1" "four-items 2" "uncorrelated-100 2" \
  "four-items 3" "uncorrelated-100 3"; do
  read -r name seed <<<"$run"
  check "$name, seed $seed" 0 "$("$program" "examples/$name.txt" 5000 "$seed")" "" \
    -- cat "$tmp/r/$name-seed$seed.txt"
done
check "one file per run, nothing else" 0 "$(printf '%s-seed%d.txt\n' four-items 1 four-items 2 \
  four-items 3 uncorrelated-100 1 uncorrelated-100 2 uncorrelated-100 3)" "" -- ls "$tmp/r"

# The defaults: the two example instances with 50 seeds, 1000000 evaluations,
# the program on PATH, the results in ./results.
mkdir "$tmp/bin" "$tmp/cwd"
ln -s "$program" "$tmp/bin/knapsack-rs"
ln -s "$PWD/examples" "$tmp/cwd/examples"
(cd "$tmp/cwd" && task 4 PATH="$tmp/bin:$PATH") || fail "task 4 with the defaults" "status $?"
check "task 4 with the defaults: the hundred items, seed 2" 0 \
  "$("$program" $hundred 1000000 2)" "" -- cat "$tmp/cwd/results/uncorrelated-100-seed2.txt"
(cd "$tmp/cwd" && task 100 PATH="$tmp/bin:$PATH") || fail "task 100 with the defaults" "status $?"
check "task 100, the last by default: seed 50" 0 "$("$program" $hundred 1000000 50)" "" \
  -- cat "$tmp/cwd/results/uncorrelated-100-seed50.txt"

# Settings that name no run: nothing runs, nothing is written.
errors=(
  "101|SEEDS=50|campaign.sbatch: task 101 is beyond the 2 x 50 = 100 runs"
  "7|SEEDS=3|campaign.sbatch: task 7 is beyond the 2 x 3 = 6 runs"
  "|SEEDS=3|campaign.sbatch: SLURM_ARRAY_TASK_ID must be a task number from 1, not ''"
  "0|SEEDS=3|campaign.sbatch: SLURM_ARRAY_TASK_ID must be a task number from 1, not '0'"
  "08|SEEDS=3|campaign.sbatch: SLURM_ARRAY_TASK_ID must be a task number from 1, not '08'"
  "1|SEEDS=0|campaign.sbatch: SEEDS must be a count from 1, not '0'"
  "1|SEEDS=1e3|campaign.sbatch: SEEDS must be a count from 1, not '1e3'"
  "1|INSTANCES= |campaign.sbatch: INSTANCES names no instance file"
)
for case in "${errors[@]}"; do
  IFS='|' read -r id setting message <<<"$case"
  check "task '$id' with $setting" 1 "" "$message" \
    -- task "$id" RESULTS="$tmp/none" KNAPSACK_RS="$program" "$setting"
done
[[ ! -e $tmp/none ]] || fail "settings that name no run" "made $tmp/none"

# A run that fails leaves no result file, not even a partial one, and the
# task ends with the run's status, after the run's own message.
task 1 INSTANCES="$tmp/missing.txt" RESULTS="$tmp/failed" KNAPSACK_RS="$program" \
  2>"$tmp/failed.err"
status=$?
[[ $status == 1 ]] || fail "a failed run" "status $status, want 1"
want="campaign.sbatch: the run of $tmp/missing.txt with seed 1 failed (status 1)"
[[ $(wc -l <"$tmp/failed.err") == 2 && $(tail -n 1 "$tmp/failed.err") == "$want" ]] ||
  fail "a failed run" "stderr [$(cat "$tmp/failed.err")], want the run's message, then [$want]"
[[ -z $(ls -A "$tmp/failed") ]] || fail "a failed run" "left $(ls -A "$tmp/failed")"
finish
