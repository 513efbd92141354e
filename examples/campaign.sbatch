#!/bin/bash
#SBATCH --job-name=knapsack
#SBATCH --array=1-100
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=logs/%A_%a.log
# A campaign as a Slurm job array: one knapsack-rs run per array task, every
# instance with every seed. Task t (from 1) runs instance number (t - 1) mod I
# with seed (t - 1) div I + 1, for I instances: with the defaults, 2 instances
# x 50 seeds are tasks 1 to 100. Each run writes RESULTS/<instance>-seed<s>.txt
# (the instance's file name without .txt, so instances need distinct names),
# holding its result line.
#
# Submit it from the folder the instance paths are relative to (Slurm runs the
# script there), after making the log folder, which Slurm does not create:
#   mkdir -p logs && sbatch examples/campaign.sbatch
# One task by hand, without Slurm:
#   SLURM_ARRAY_TASK_ID=4 bash examples/campaign.sbatch
#
# Settings, from the environment (sbatch passes it on to the tasks):
#   INSTANCES    instance files, separated by blanks
#                (default: examples/four-items.txt examples/uncorrelated-100.txt)
#   SEEDS        seeds per instance, 1 to SEEDS (default 50)
#   BUDGET       evaluations per run (default 1000000)
#   RESULTS      folder of the result files, made if missing (default results)
#   KNAPSACK_RS  the program (default: knapsack-rs on PATH, else build/knapsack-rs)
# The array must cover instances x seeds tasks: for other counts, give it on
# the command line, which takes precedence over the line above:
#   SEEDS=10 sbatch --array=1-20 examples/campaign.sbatch
set -euo pipefail

read -r -a instances <<<"${INSTANCES:-examples/four-items.txt examples/uncorrelated-100.txt}"
seeds=${SEEDS:-50}
budget=${BUDGET:-1000000}
results=${RESULTS:-results}
program=${KNAPSACK_RS:-}
if [[ -z $program ]]; then
  # Installed on the nodes, or else the build of the repository it is run from.
  program=$(command -v knapsack-rs || echo build/knapsack-rs)
fi

fail() {
  echo "campaign.sbatch: $*" >&2
  exit 1
}
((${#instances[@]} > 0)) || fail "INSTANCES names no instance file"
[[ $seeds =~ ^[1-9][0-9]{0,8}$ ]] || fail "SEEDS must be a count from 1, not '$seeds'"
[[ ${SLURM_ARRAY_TASK_ID:-} =~ ^[1-9][0-9]{0,8}$ ]] ||
  fail "SLURM_ARRAY_TASK_ID must be a task number from 1, not '${SLURM_ARRAY_TASK_ID:-}'"
runs=$((${#instances[@]} * seeds))
((SLURM_ARRAY_TASK_ID <= runs)) ||
  fail "task $SLURM_ARRAY_TASK_ID is beyond the ${#instances[@]} x $seeds = $runs runs"

task=$((SLURM_ARRAY_TASK_ID - 1))
instance=${instances[task % ${#instances[@]}]}
seed=$((task / ${#instances[@]} + 1))
mkdir -p "$results"
out=$results/$(basename "$instance" .txt)-seed$seed.txt

# Written aside, then renamed: a result file exists only for a completed run,
# and a failed run leaves nothing behind but its message in the log.
# The task ends with the run's own exit status, which sacct then shows.
"$program" "$instance" "$budget" "$seed" >"$out.part" || {
  status=$?
  rm -f "$out.part"
  echo "campaign.sbatch: the run of $instance with seed $seed failed (status $status)" >&2
  exit "$status"
}
mv "$out.part" "$out"
