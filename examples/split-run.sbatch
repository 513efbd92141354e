#!/bin/bash
#SBATCH --job-name=knapsack-split
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --time=04:00:00
#SBATCH --output=logs/%x-%j.log
# One run too long for one node, split over a Slurm job array: task K of
# PARTS scans the K-th share of the run's draws (knapsack-rs-trace --part
# K/PARTS) and writes its part file; a dependent job then joins the parts
# into the run's trace (--join), byte for byte what the whole run prints.
#   mkdir -p logs
#   parts=$(sbatch --parsable --array=1-$PARTS examples/split-run.sbatch)
#   sbatch --dependency=afterok:$parts --cpus-per-task=1 examples/split-run.sbatch join
# A task whose part file is there ends at once, so submitting the array again
# after a crash or an scancel makes only the missing parts. The join reads the
# parts only, in seconds; it fails, naming the missing parts, while any is.
# By hand, without Slurm: SLURM_ARRAY_TASK_ID=K bash examples/split-run.sbatch
# for each K, then bash examples/split-run.sbatch join.
#
# In OUT: part-<K>-of-<PARTS>.txt, one per task, then from the join
# trace.csv (the run's improvements), solution.txt (its best solution) and
# ioh/ (an IOHprofiler data set of the run, under function FUNCTION_ID, for
# knapsack-rs-merge). Each is written aside and renamed when complete.
#
# Settings, from the environment (sbatch passes it on to the tasks):
#   INSTANCE         the instance file (default examples/strongly-1000.txt)
#   BUDGET           the run's evaluations (default 4294967295)
#   SEED             its seed (default 1)
#   PARTS            how many parts; the array is 1-PARTS (default 3)
#   OUT              the folder of the parts and of the joined run, made if
#                    missing (default split)
#   FUNCTION_ID      the function id of the run in ioh/ (default 1)
#   KNAPSACK_RS_BIN  the folder of the programs (default: that of
#                    knapsack-rs-trace on PATH, else build)
# Every task of a part uses all the CPUs that Slurm gives it (8 above; on the
# command line, --cpus-per-task takes precedence).
set -euo pipefail

instance=${INSTANCE:-examples/strongly-1000.txt}
budget=${BUDGET:-4294967295}
seed=${SEED:-1}
parts=${PARTS:-3}
out=${OUT:-split}
function_id=${FUNCTION_ID:-1}
bin=${KNAPSACK_RS_BIN:-$(dirname "$(command -v knapsack-rs-trace || echo build/knapsack-rs-trace)")}
trace=$bin/knapsack-rs-trace

fail() {
  echo "split-run.sbatch: $*" >&2
  exit 1
}
[[ $parts =~ ^[1-9][0-9]{0,8}$ ]] || fail "PARTS must be a count from 1, not '$parts'"
# The attempt, told apart from every other (a requeued one too).
attempt=${SLURM_JOB_ID:-local$$}.${SLURM_RESTART_COUNT:-0}
mkdir -p "$out"

if [[ ${1:-} == join ]]; then
  files=() missing=''
  for ((k = 1; k <= parts; k++)); do
    if [[ -f $out/part-$k-of-$parts.txt ]]; then
      files+=("$out/part-$k-of-$parts.txt")
    else
      missing+=${missing:+,}$k
    fi
  done
  [[ -z $missing ]] ||
    fail "$out lacks parts $missing of $parts: nothing joined (sbatch --array=$missing examples/split-run.sbatch)"
  if [[ -f $out/trace.csv && -d $out/ioh ]]; then
    echo "split-run.sbatch: $out/trace.csv is already joined"
    exit 0
  fi
  aside=$out/join.part.$attempt
  rm -rf "$aside"
  mkdir "$aside"
  "$trace" "$instance" "$budget" "$seed" --solution "$aside/solution.txt" --ioh "$aside/ioh" \
    --function-id "$function_id" --join "${files[@]}" >"$aside/trace.csv" ||
    {
      status=$?
      rm -rf "$aside"
      exit "$status"
    }
  mv -T "$aside/ioh" "$out/ioh" 2>/dev/null || [[ -d $out/ioh ]] ||
    fail "cannot rename $aside/ioh to $out/ioh"
  mv -f "$aside/solution.txt" "$out/solution.txt"
  mv -f "$aside/trace.csv" "$out/trace.csv"
  rm -rf "$aside"
  exit 0
fi

(($# == 0)) || fail "unknown argument '$1': none for a part, 'join' for the join"
k=${SLURM_ARRAY_TASK_ID:-}
[[ $k =~ ^[1-9][0-9]{0,8}$ ]] ||
  fail "SLURM_ARRAY_TASK_ID must be a part number from 1, not '$k' (sbatch --array=1-$parts)"
((k <= parts)) || fail "task $k is beyond the $parts parts"
part=$out/part-$k-of-$parts.txt
if [[ -f $part ]]; then
  echo "split-run.sbatch: $part is already made"
  exit 0
fi
"$trace" "$instance" "$budget" "$seed" --part "$k/$parts" >"$part.$attempt" || {
  status=$?
  rm -f "$part.$attempt"
  exit "$status"
}
mv -f "$part.$attempt" "$part"
