#!/usr/bin/env bash
# The Slurm examples run by hand, one array task at a time, as Slurm would
# run them: examples/campaign.sbatch (which run each task makes, its result
# line against knapsack-rs and its folder against knapsack-rs-trace --ioh, a
# task done before, a task cut short, the defaults, the errors), then
# examples/campaign-merge.sbatch (missing runs named, the merge equal to one
# process's appends) and examples/split-run.sbatch (parts in any order, the
# join equal to the whole run). .ci/run runs them on a real Slurm.
# Usage: campaign_test.sh path/to/knapsack-rs (the other programs beside
# it); run from the repository.
set -u
program=$(realpath "$1")
trace=$(dirname "$program")/knapsack-rs-trace
merge=$(dirname "$program")/knapsack-rs-merge
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
emulate program trace merge
# The scripts' programs' folder: the build, or the emulator's wrappers of all
# three.
bin=$(dirname "$trace")
script=examples/campaign.sbatch
four=examples/four-items.txt
hundred=examples/uncorrelated-100.txt

# task ID [VAR=VALUE...]: runs one task of the script with these settings.
task() {
  local id=$1
  shift
  env SLURM_ARRAY_TASK_ID="$id" "$@" bash $script
}
# same_set NAME WANT GOT: the two data sets hold the same files, byte for
# byte, the lock aside.
same_set() {
  diff -r -x .knapsack-rs-trace.lock "$2" "$3" >"$tmp/diff" 2>&1 ||
    fail "$1" "$3 differs from $2: $(head -c 600 "$tmp/diff")"
}

# Every task of 2 instances x 3 seeds, in an order of their own: each makes the
# run that its number stands for, its line is what knapsack-rs prints, and its
# folder what knapsack-rs-trace --ioh makes of it, under the instance's
# function id.
settings=(INSTANCES="$four $hundred" SEEDS=3 BUDGET=5000 RESULTS="$tmp/r" KNAPSACK_RS_BIN="$bin")
for id in 6 1 4 2 5 3; do
  check "task $id of 6" 0 "" "" -- task $id "${settings[@]}"
done
runs=("four-items 1 1" "uncorrelated-100 2 1" "four-items 1 2" "uncorrelated-100 2 2"
  "four-items 1 3" "uncorrelated-100 2 3")
for run in "${runs[@]}"; do
  read -r name f seed <<<"$run"
  check "$name, seed $seed" 0 "$("$program" "examples/$name.txt" 5000 "$seed")" "" \
    -- cat "$tmp/r/$name-seed$seed.txt"
  "$bin/knapsack-rs-trace" "examples/$name.txt" 5000 "$seed" --ioh "$tmp/want/$name-seed$seed" \
    --function-id "$f" >/dev/null
  same_set "$name, seed $seed: its folder" "$tmp/want/$name-seed$seed" "$tmp/r/$name-seed$seed"
done
check "a line and a folder per run, nothing else" 0 \
  "$(for name in four-items uncorrelated-100; do for s in 1 2 3; do
    printf '%s\n' "$name-seed$s" "$name-seed$s.txt"
  done; done)" "" -- ls "$tmp/r"

# A task done before ends at once and leaves its run as it was; with other
# settings it refuses to take that run for its own.
cp -R "$tmp/r" "$tmp/before"
check "task 4 again" 0 "campaign.sbatch: $tmp/r/uncorrelated-100-seed2 is already done" "" \
  -- task 4 "${settings[@]}"
check "task 4 again with another budget" 1 "" \
  "campaign.sbatch: $tmp/r/uncorrelated-100-seed2.txt holds a run of 5000 evaluations, not 6000: use another RESULTS" \
  -- task 4 "${settings[@]}" BUDGET=6000
same_set "tasks done before" "$tmp/before" "$tmp/r"

# Attempts cut short: one killed before its renames (its folder aside stays,
# under its job id), one between them (the folder there, no line). The task
# run again completes the run and keeps the folder that is there.
rm "$tmp/r/four-items-seed2.txt"
cp -R "$tmp/r/four-items-seed2" "$tmp/r/four-items-seed2.part.17.0"
rm -r "$tmp/r/uncorrelated-100-seed3" "$tmp/r/uncorrelated-100-seed3.txt"
mkdir -p "$tmp/r/uncorrelated-100-seed3.part.18.0/ioh"
check "task 3 after a cut between the renames" 0 "" "" -- task 3 "${settings[@]}" SLURM_JOB_ID=19
check "task 6 after a killed attempt" 0 "" "" -- task 6 "${settings[@]}" SLURM_JOB_ID=18 \
  SLURM_RESTART_COUNT=1
rm -r "$tmp/r/four-items-seed2.part.17.0" "$tmp/r/uncorrelated-100-seed3.part.18.0"
same_set "the runs cut short, completed" "$tmp/before" "$tmp/r"

# The defaults: the two example instances with 50 seeds, 1000000 evaluations,
# the programs on PATH, the results in ./results.
mkdir "$tmp/bin" "$tmp/cwd"
ln -s "$bin/knapsack-rs-trace" "$tmp/bin/knapsack-rs-trace"
ln -s "$PWD/examples" "$tmp/cwd/examples"
(cd "$tmp/cwd" && task 4 PATH="$tmp/bin:$PATH") || fail "task 4 with the defaults" "status $?"
check "task 4 with the defaults: the hundred items, seed 2" 0 \
  "$("$program" $hundred 1000000 2)" "" -- cat "$tmp/cwd/results/uncorrelated-100-seed2.txt"
# KNAPSACK_RS, the setting of older versions, names the programs' folder.
(cd "$tmp/cwd" && task 100 KNAPSACK_RS="$program") || fail "task 100 with KNAPSACK_RS" "status $?"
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
  "1|BUDGET=-1|campaign.sbatch: BUDGET must be a count from 1, not '-1'"
  "1|BUDGET=12xyz|campaign.sbatch: BUDGET must be a count from 1, not '12xyz'"
  "1|INSTANCES= |campaign.sbatch: INSTANCES names no instance file"
)
for case in "${errors[@]}"; do
  IFS='|' read -r id setting message <<<"$case"
  check "task '$id' with $setting" 1 "" "$message" \
    -- task "$id" RESULTS="$tmp/none" KNAPSACK_RS_BIN="$bin" "$setting"
done
[[ ! -e $tmp/none ]] || fail "settings that name no run" "made $tmp/none"

# A run that fails leaves nothing behind, not even a partial folder, and the
# task ends with the run's status, after the run's own message.
task 1 INSTANCES="$tmp/missing.txt" RESULTS="$tmp/failed" KNAPSACK_RS_BIN="$bin" \
  2>"$tmp/failed.err"
status=$?
[[ $status == 1 ]] || fail "a failed run" "status $status, want 1"
want="campaign.sbatch: the run of $tmp/missing.txt with seed 1 failed (status 1)"
[[ $(wc -l <"$tmp/failed.err") == 2 && $(tail -n 1 "$tmp/failed.err") == "$want" ]] ||
  fail "a failed run" "stderr [$(cat "$tmp/failed.err")], want the run's message, then [$want]"
[[ -z $(ls -A "$tmp/failed") ]] || fail "a failed run" "left $(ls -A "$tmp/failed")"

# --- The merge job --------------------------------------------------------------
merge() { env "$@" bash examples/campaign-merge.sbatch; }
# The same runs appended by one process, functions by id, then seeds.
for f in 1 2; do
  for seed in 1 2 3; do
    instance=$four
    ((f == 1)) || instance=$hundred
    "$bin/knapsack-rs-trace" $instance 5000 $seed --ioh "$tmp/one" --function-id $f >/dev/null
  done
done
mkdir "$tmp/partial"
# Tasks 1, 3 and 6 there, task 4 with its line but no folder.
for run in four-items-seed1 four-items-seed2 uncorrelated-100-seed3; do
  cp -R "$tmp/r/$run" "$tmp/r/$run.txt" "$tmp/partial/"
done
cp "$tmp/r/uncorrelated-100-seed2.txt" "$tmp/partial/"
merge_settings=(INSTANCES="$four $hundred" SEEDS=3 KNAPSACK_RS_BIN="$bin")
check "merge with runs missing" 1 "" \
  "campaign-merge.sbatch: $tmp/partial lacks 3 of the 6 runs, tasks 2,4-5: nothing merged (sbatch --array=2,4-5 examples/campaign.sbatch)" \
  -- merge "${merge_settings[@]}" RESULTS="$tmp/partial" IOH="$tmp/partial-ioh"
[[ ! -e $tmp/partial-ioh ]] || fail "merge with runs missing" "made $tmp/partial-ioh"
for round in first again; do
  check "merge, $round" 0 "campaign-merge.sbatch: the 6 runs of $tmp/r are in $tmp/ioh" "" \
    -- merge "${merge_settings[@]}" RESULTS="$tmp/r" IOH="$tmp/ioh"
  same_set "merge, $round: the data set of one process" "$tmp/one" "$tmp/ioh"
done

# --- One run split -------------------------------------------------------------
split() { env INSTANCE=$hundred BUDGET=100000 SEED=5 PARTS=3 OUT="$tmp/split" \
  KNAPSACK_RS_BIN="$bin" "$@"; }
"$bin/knapsack-rs-trace" $hundred 100000 5 --solution "$tmp/whole.txt" --ioh "$tmp/whole" \
  --function-id 1 >"$tmp/whole.csv"
for k in 3 1; do
  check "part $k of 3" 0 "" "" -- split SLURM_ARRAY_TASK_ID=$k bash examples/split-run.sbatch
done
check "join with part 2 missing" 1 "" \
  "split-run.sbatch: $tmp/split lacks parts 2 of 3: nothing joined (sbatch --array=2 examples/split-run.sbatch)" \
  -- split bash examples/split-run.sbatch join
check "part 2 of 3" 0 "" "" -- split SLURM_ARRAY_TASK_ID=2 bash examples/split-run.sbatch
check "part 2 again" 0 "split-run.sbatch: $tmp/split/part-2-of-3.txt is already made" "" \
  -- split SLURM_ARRAY_TASK_ID=2 bash examples/split-run.sbatch
check "join" 0 "" "" -- split bash examples/split-run.sbatch join
check "the joined trace" 0 "$(cat "$tmp/whole.csv")" "" -- cat "$tmp/split/trace.csv"
check "the joined solution" 0 "$(cat "$tmp/whole.txt")" "" -- cat "$tmp/split/solution.txt"
same_set "the joined data set" "$tmp/whole" "$tmp/split/ioh"
check "the split run's folder" 0 "$(printf '%s\n' ioh part-1-of-3.txt part-2-of-3.txt \
  part-3-of-3.txt solution.txt trace.csv)" "" -- ls "$tmp/split"
split_errors=(
  "|split-run.sbatch: SLURM_ARRAY_TASK_ID must be a part number from 1, not '' (sbatch --array=1-3)"
  "4|split-run.sbatch: task 4 is beyond the 3 parts"
)
for case in "${split_errors[@]}"; do
  IFS='|' read -r id message <<<"$case"
  check "part '$id'" 1 "" "$message" -- split SLURM_ARRAY_TASK_ID="$id" bash examples/split-run.sbatch
done
check "an unknown argument" 1 "" \
  "split-run.sbatch: unknown argument 'joins': none for a part, 'join' for the join" \
  -- split bash examples/split-run.sbatch joins
check "PARTS=0" 1 "" "split-run.sbatch: PARTS must be a count from 1, not '0'" \
  -- split SLURM_ARRAY_TASK_ID=1 PARTS=0 bash examples/split-run.sbatch
finish
