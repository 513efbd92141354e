#!/usr/bin/env bash
# The same campaign on a Slurm cluster of three nodes and of one node, each
# node with its own equal share of this machine's CPUs (taskset), and the
# speedup: examples/campaign.sbatch as an array of RUNS tasks, each task
# given the whole node (--cpus-per-task = the node's CPUs), from submission
# to the last task's end, polled every 0.1 s. The clusters are those of
# .ci/cluster.sh (started and stopped here: needs root, munge and Slurm).
#   bash bench/campaign-nodes-against-one.sh [BUILD_DIR [RUNS [BUDGET [ROUNDS [CPUS]]]]]
# Defaults: build, 60 runs (strongly-1000, seeds 1 to 60), 40000000
# evaluations a run, 3 rounds of one cluster then the other, CPUS = 2 CPUs a
# node (fewer where the machine has fewer than 3 x CPUS). On a machine that
# other work shares, a smaller share a node leaves that work CPUs of its own
# and the two clusters run under the same conditions. Prints each round and the
# median of the rounds' speedups.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
runs=${2:-60}
budget=${3:-40000000}
rounds=${4:-3}
[[ -x $build/knapsack-rs-trace ]] || {
  echo "campaign-nodes: no $build/knapsack-rs-trace: build it first" >&2
  exit 1
}
per_node=${5:-2}
((per_node * 3 <= $(nproc))) || per_node=$(($(nproc) / 3))
((per_node >= 1)) || per_node=1

# shellcheck source=.ci/cluster.sh
source .ci/cluster.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/knapsack-bench-campaign.XXXXXX")
trap 'cluster_stop; rm -rf "$work"' EXIT

# One round on NODES nodes: prints the seconds.
round() {
  local nodes=$1 lists i start
  # A round runs in a subshell of its own ($(round N)), which the main
  # shell's trap does not cover.
  trap cluster_stop EXIT
  mapfile -t lists < <(cluster_lists "$nodes" "$per_node")
  cluster_start "$per_node" "${lists[@]}" >&2 || {
    cluster_logs >&2
    return 1
  }
  rm -rf "$work/results" "$work/logs"
  mkdir "$work/logs"
  start=$(date +%s%N)
  array=$(INSTANCES=examples/strongly-1000.txt SEEDS=$runs BUDGET=$budget RESULTS=$work/results \
    KNAPSACK_RS_BIN=$build sbatch --parsable --array=1-"$runs" --cpus-per-task="$per_node" \
    --output="$work/logs/%a.log" examples/campaign.sbatch)
  while [[ -n $(squeue -h -j "${array%%;*}" -o %i 2>/dev/null) ]]; do sleep 0.1; done
  printf '%.2f\n' "$((($(date +%s%N) - start) / 1000000))e-3"
  done=$(find "$work/results" -maxdepth 1 -name '*.txt' | wc -l)
  cluster_stop
  ((done == runs)) || {
    echo "campaign-nodes: $done of $runs runs done" >&2
    return 1
  }
}

echo "campaign of $runs runs of knapsack-rs-trace (strongly-1000, $budget evaluations each), $per_node CPUs a node"
echo "$(nproc) CPUs: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '\nround | 1 node s | 3 nodes s | speedup\n'
ratios=()
for ((r = 1; r <= rounds; r++)); do
  one=$(round 1)
  three=$(round 3)
  ratios+=("$(awk "BEGIN { printf \"%.2f\", $one / $three }")")
  printf '%5d | %8.2f | %9.2f | %6.2fx\n' "$r" "$one" "$three" "${ratios[-1]}"
done
# The median of the rounds' speedups: each round's two clusters ran one after
# the other, under the same load from the machine's other work.
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
echo "median speedup ${median}x; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
