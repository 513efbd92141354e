#!/bin/bash
#SBATCH --job-name=knapsack
#SBATCH --array=1-100
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=logs/%A_%a.log
# A campaign as a Slurm job array: one run per array task, every instance
# with every seed. Task t (from 1) runs instance number (t - 1) mod I with
# seed (t - 1) div I + 1, for I instances: with the defaults, 2 instances x 50
# seeds are tasks 1 to 100. Each run, made by knapsack-rs-trace, leaves two
# things in RESULTS, named after the instance's file name without .txt (so
# instances need distinct names):
#   <instance>-seed<s>.txt  its result line, as knapsack-rs prints it
#   <instance>-seed<s>/     an IOHprofiler data set of this one run, under
#                           function id i for the i-th instance of INSTANCES
# examples/campaign-merge.sbatch then merges the folders into one data set.
#
# Both are written aside, in a folder whose name carries the job id and the
# attempt, and renamed only when complete: a task killed at any moment, or
# requeued, or run twice at once, never leaves half a result. A task whose
# result line and folder are both there ends at once, so submitting the
# whole array again after a crash or an scancel runs only what is missing.
#
# Submit it from the folder the instance paths are relative to (Slurm runs
# the script there), after making the log folder, which Slurm does not create:
#   mkdir -p logs
#   array=$(sbatch --parsable examples/campaign.sbatch)
#   sbatch --dependency=afterok:$array examples/campaign-merge.sbatch
# One task by hand, without Slurm:
#   SLURM_ARRAY_TASK_ID=4 bash examples/campaign.sbatch
#
# Settings, from the environment (sbatch passes it on to the tasks):
#   INSTANCES        instance files, separated by blanks
#                    (default: examples/four-items.txt examples/uncorrelated-100.txt)
#   SEEDS            seeds per instance, 1 to SEEDS (default 50)
#   BUDGET           evaluations per run (default 1000000)
#   RESULTS          folder of the results, made if missing (default results)
#   KNAPSACK_RS_BIN  the folder of the programs (default: that of
#                    knapsack-rs-trace on PATH, else build); KNAPSACK_RS, the
#                    path of knapsack-rs, names that folder too
# The array must cover instances x seeds tasks: for other counts, give it on
# the command line, which takes precedence over the line above:
#   SEEDS=10 sbatch --array=1-20 examples/campaign.sbatch
set -euo pipefail

read -r -a instances <<<"${INSTANCES:-examples/four-items.txt examples/uncorrelated-100.txt}"
seeds=${SEEDS:-50}
budget=${BUDGET:-1000000}
results=${RESULTS:-results}
bin=${KNAPSACK_RS_BIN:-}
if [[ -z $bin && -n ${KNAPSACK_RS:-} ]]; then
  bin=$(dirname "$KNAPSACK_RS")
elif [[ -z $bin ]]; then
  # Installed on the nodes, or else the build of the repository it is run from.
  bin=$(dirname "$(command -v knapsack-rs-trace || echo build/knapsack-rs-trace)")
fi

fail() {
  echo "campaign.sbatch: $*" >&2
  exit 1
}
((${#instances[@]} > 0)) || fail "INSTANCES names no instance file"
[[ $seeds =~ ^[1-9][0-9]{0,8}$ ]] || fail "SEEDS must be a count from 1, not '$seeds'"
[[ $budget =~ ^[1-9][0-9]{0,9}$ ]] || fail "BUDGET must be a count from 1, not '$budget'"
[[ ${SLURM_ARRAY_TASK_ID:-} =~ ^[1-9][0-9]{0,8}$ ]] ||
  fail "SLURM_ARRAY_TASK_ID must be a task number from 1, not '${SLURM_ARRAY_TASK_ID:-}'"
runs=$((${#instances[@]} * seeds))
((SLURM_ARRAY_TASK_ID <= runs)) ||
  fail "task $SLURM_ARRAY_TASK_ID is beyond the ${#instances[@]} x $seeds = $runs runs"

task=$((SLURM_ARRAY_TASK_ID - 1))
function_id=$((task % ${#instances[@]} + 1))
instance=${instances[function_id - 1]}
seed=$((task / ${#instances[@]} + 1))
run=$results/$(basename "$instance" .txt)-seed$seed

if [[ -f $run.txt && -d $run ]]; then
  # Done by an earlier attempt; a result of other settings is not taken for
  # this one.
  read -r done_budget _ <"$run.txt"
  [[ $done_budget == "$budget" ]] ||
    fail "$run.txt holds a run of $done_budget evaluations, not $budget: use another RESULTS"
  echo "campaign.sbatch: $run is already done"
  exit 0
fi

# The job id and the attempt tell apart every attempt at this task, a
# requeued one (same job id, next restart count) too; by hand, the shell's.
aside=$run.part.${SLURM_JOB_ID:-local$$}.${SLURM_RESTART_COUNT:-0}
rm -rf "$aside"
mkdir -p "$aside"
# A failed run leaves nothing behind but its message in the log; the task
# ends with the run's own exit status, which sacct then shows.
"$bin/knapsack-rs-trace" "$instance" "$budget" "$seed" --ioh "$aside/ioh" \
  --function-id "$function_id" >"$aside/trace.csv" || {
  status=$?
  rm -rf "$aside"
  echo "campaign.sbatch: the run of $instance with seed $seed failed (status $status)" >&2
  exit "$status"
}
# The best is the trace's last row, its fitness written as the shortest
# decimal of the double; awk reads it back to the same double and rounds it
# as knapsack-rs does (%g).
awk -F, -v budget="$budget" 'END { printf "%s %g\n", budget, $2 }' "$aside/trace.csv" \
  >"$aside/result.txt"

# The folder first, then the result line: a run is done when both are there.
# mv -T never moves into an existing folder: if another attempt got there
# first, its folder holds the same run, and this one's copy goes.
mv -T "$aside/ioh" "$run" 2>/dev/null || [[ -d $run ]] || fail "cannot rename $aside/ioh to $run"
mv -f "$aside/result.txt" "$run.txt"
rm -rf "$aside"
