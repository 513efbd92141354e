#!/bin/bash
#SBATCH --job-name=knapsack-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:30:00
#SBATCH --output=logs/%j-merge.log
#SBATCH --kill-on-invalid-dep=yes
# The merge job of examples/campaign.sbatch: merges the IOHprofiler folders
# of every run of the campaign into one data set, IOH, with knapsack-rs-merge,
# in the one order that a single process appending the same runs would give
# (functions by id, runs by instance id, then seed). Submit it after the
# array, with the same settings, to run once every task has succeeded:
#   array=$(sbatch --parsable examples/campaign.sbatch)
#   sbatch --dependency=afterok:$array examples/campaign-merge.sbatch
# Should a task fail, the dependency can never be met and Slurm removes this
# job (--kill-on-invalid-dep); submit both lines again: the tasks already
# done end at once. Run by hand, without Slurm, it does the same:
#   bash examples/campaign-merge.sbatch
#
# It merges nothing while a run is missing: it then names the missing tasks,
# as sbatch --array takes them, and fails. Merging again adds nothing and
# succeeds; IOH may hold runs already (other campaigns, other functions).
#
# Settings, from the environment, the same as the array's (INSTANCES, SEEDS,
# RESULTS, KNAPSACK_RS_BIN or KNAPSACK_RS), and:
#   IOH   the merged data set, made if missing (default ioh); keep it out of
#         RESULTS, whose folders hold every run again
set -euo pipefail

read -r -a instances <<<"${INSTANCES:-examples/four-items.txt examples/uncorrelated-100.txt}"
seeds=${SEEDS:-50}
results=${RESULTS:-results}
ioh=${IOH:-ioh}
bin=${KNAPSACK_RS_BIN:-}
if [[ -z $bin && -n ${KNAPSACK_RS:-} ]]; then
  bin=$(dirname "$KNAPSACK_RS")
elif [[ -z $bin ]]; then
  bin=$(dirname "$(command -v knapsack-rs-merge || echo build/knapsack-rs-merge)")
fi

fail() {
  echo "campaign-merge.sbatch: $*" >&2
  exit 1
}
((${#instances[@]} > 0)) || fail "INSTANCES names no instance file"
[[ $seeds =~ ^[1-9][0-9]{0,8}$ ]] || fail "SEEDS must be a count from 1, not '$seeds'"

# Every run of the campaign, by task number; a run is there when both its
# result line and its folder are.
folders=()
missing=()
runs=$((${#instances[@]} * seeds))
for ((task = 1; task <= runs; task++)); do
  instance=${instances[(task - 1) % ${#instances[@]}]}
  run=$results/$(basename "$instance" .txt)-seed$(((task - 1) / ${#instances[@]} + 1))
  if [[ -f $run.txt && -d $run ]]; then
    folders+=("$run")
  else
    missing+=("$task")
  fi
done

if ((${#missing[@]})); then
  # Runs of consecutive tasks as ranges: 3,5-8,12.
  list=''
  first=${missing[0]} last=${missing[0]}
  for task in "${missing[@]:1}" end; do
    if [[ $task != end ]] && ((task == last + 1)); then
      last=$task
      continue
    fi
    list+=${list:+,}$first
    ((last == first)) || list+=-$last
    first=$task last=$task
  done
  fail "$results lacks ${#missing[@]} of the $runs runs, tasks $list: nothing merged (sbatch --array=$list examples/campaign.sbatch)"
fi

# In slices, so that a campaign of any size stays within the limits of one
# command line; each slice is merged whole or not at all.
for ((start = 0; start < runs; start += 1000)); do
  "$bin/knapsack-rs-merge" "$ioh" "${folders[@]:start:1000}"
done
echo "campaign-merge.sbatch: the $runs runs of $results are in $ioh"
