# shellcheck shell=bash
# A Slurm cluster of several nodes on this one machine, to be sourced (by
# .ci/slurm-cluster and bench/campaign-nodes-against-one.sh). One munged and one
# slurmctld, and one slurmd per node on 127.0.0.1 with a port of its own,
# each inside its own PID, UTS and mount namespace (unshare), so that one
# SIGKILL crashes a node whole, slurmd, slurmstepd and the job's processes,
# as a host dies. Every file lives in one temporary folder.
#
#   cluster_lists COUNT PER     the LISTs for COUNT nodes of PER CPUs
#   cluster_start CPUS LIST...  one node n1, n2, ... per LIST, pinned by
#                               taskset to the CPUs of LIST (as "0,1"), each
#                               declared to Slurm with CPUS CPUs; returns
#                               once every node is idle
#   cluster_crash NODE          SIGKILL to the node's namespace
#   cluster_restart NODE        starts the node again (idle at once)
#   cluster_wait_state NODE STATE [SECONDS]
#   cluster_stop                cancels every job, stops every daemon and
#                               removes the folder; safe to call twice, and
#                               on any exit (cluster_start arranges nothing:
#                               the caller traps EXIT)
#   cluster_logs                prints the daemons' logs (for a failure)
# After cluster_start: CLUSTER_DIR (the folder), SLURM_CONF (exported) and
# CLUSTER_NODES (n1 n2 ...). A failure to start returns 1 with a message.
# Requires root (namespaces, hostname) and Slurm's and munge's programs.
PATH=$PATH:/usr/sbin:/sbin

CLUSTER_DIR=''
CLUSTER_NODES=()
cluster_munged_pid=''
cluster_slurmctld_pid=''
declare -A cluster_node_pid=()
declare -A cluster_node_cpus=()

# Whether the process runs: a stopped daemon may linger a moment as a zombie,
# for which kill -0 still succeeds, so its state is read instead.
cluster_running() {
  local stat
  [[ -n $1 ]] && read -r stat 2>/dev/null </proc/"$1"/stat || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

# SIGTERM, then SIGKILL if the process is still there after 5 s.
cluster_stop_pid() {
  local pid=$1 tries=0
  [[ -n $pid ]] || return 0
  kill -TERM "$pid" 2>/dev/null
  while cluster_running "$pid" && ((tries++ < 50)); do sleep 0.1; done
  cluster_running "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

cluster_say() { printf '[%s] %s\n' "$(date +%T)" "$*"; }

# Waits up to SECONDS (default 30) for COMMAND to succeed, failing as soon as
# munged or slurmctld has ended: cluster_wait SECONDS WHAT COMMAND...
cluster_wait() {
  local seconds=$1 what=$2 tries=0
  shift 2
  until "$@"; do
    [[ -z $cluster_munged_pid ]] || cluster_running "$cluster_munged_pid" ||
      { echo "cluster: munged ended while waiting for $what" >&2 && return 1; }
    [[ -z $cluster_slurmctld_pid ]] || cluster_running "$cluster_slurmctld_pid" ||
      { echo "cluster: slurmctld ended while waiting for $what" >&2 && return 1; }
    ((tries++ < seconds * 10)) ||
      { echo "cluster: still waiting for $what after $seconds s" >&2 && return 1; }
    sleep 0.1
  done
}

# Two TCP ports in a row from 50000 up (the single-node script takes its
# own below): the first port of COUNT free ones, checked by connecting.
cluster_ports() {
  local count=$1 port i free
  port=$((50000 + RANDOM % 10000))
  while :; do
    free=1
    for ((i = 0; i < count; i++)); do
      if (exec 3<>/dev/tcp/127.0.0.1/$((port + i))) 2>/dev/null; then
        free=0
        break
      fi
    done
    ((free)) && break
    port=$((port + count))
  done
  echo "$port"
}

# The CPUs this process may run on, one a line (a CI machine may give a
# container CPUs 4 and 5, not 0 and 1).
cluster_cpus() {
  local list range
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for range in ${list//,/ }; do
    if [[ $range == *-* ]]; then seq "${range%-*}" "${range#*-}"; else echo "$range"; fi
  done
}

# LIST... for COUNT nodes of PER CPUs each, from the CPUs this process may run
# on: CPUs of their own where there are enough, else every node on all of
# them (cluster_lists COUNT PER).
cluster_lists() {
  local count=$1 per=$2 cpus i
  mapfile -t cpus < <(cluster_cpus)
  for ((i = 0; i < count; i++)); do
    if ((${#cpus[@]} >= count * per)); then
      local mine=("${cpus[@]:i*per:per}")
      echo "${mine[*]}" | tr ' ' ,
    else
      echo "${cpus[*]}" | tr ' ' ,
    fi
  done
}

cluster_node_state() { sinfo -h -n "$1" -o %T 2>/dev/null; }
cluster_in_state() { [[ $(cluster_node_state "$1") == "$2" ]]; }

cluster_wait_state() {
  cluster_wait "${3:-30}" "node $1 $2" cluster_in_state "$1" "$2"
}

# Starts node NODE in its namespaces, pinned to its CPUs.
cluster_start_node() {
  local node=$1
  # The namespace's first process sets its host name, then becomes slurmd:
  # the job's hostname is the node's name, and killing unshare kills it all
  # (--kill-child, and PID 1 of a namespace takes every process with it).
  taskset -c "${cluster_node_cpus[$node]}" \
    unshare --uts --pid --mount --fork --mount-proc --kill-child \
    sh -c 'hostname "$1" && exec slurmd -D -N "$1"' sh "$node" \
    >>"$CLUSTER_DIR/slurmd.$node.out" 2>&1 &
  cluster_node_pid[$node]=$!
}

cluster_start() {
  local declared=$1 port i node host user lines=()
  shift
  (($#)) || { echo "cluster_start: no node" >&2 && return 1; }
  CLUSTER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/knapsack-cluster.XXXXXX") || return 1
  chmod 0755 "$CLUSTER_DIR" # munged refuses a socket under a folder others cannot search
  mkdir "$CLUSTER_DIR/state" "$CLUSTER_DIR/spool"
  user=$(id -un)
  host=$(hostname -s 2>/dev/null || uname -n)
  host=${host%%.*}
  port=$(cluster_ports $(($# + 1)))
  CLUSTER_NODES=()
  for ((i = 1; i <= $#; i++)); do
    node=n$i
    CLUSTER_NODES+=("$node")
    cluster_node_cpus[$node]=${!i}
    lines+=("NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$node Port=$((port + i)) CPUs=$declared State=UNKNOWN")
  done

  # Short timeouts and scheduler intervals, so that a crashed node is down
  # within about 15 s and its requeued tasks start about 15 s later (the
  # credential of a requeued task must first expire: cred_expire).
  cat >"$CLUSTER_DIR/slurm.conf" <<EOF
ClusterName=knapsack-nodes
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$CLUSTER_DIR/munge.socket,cred_expire=10
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool/%n
SlurmctldPidFile=$CLUSTER_DIR/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/slurmd.%n.pid
SlurmdLogFile=$CLUSTER_DIR/slurmd.%n.log
ProctrackType=proctrack/linuxproc
# The nodes' CPUs are their taskset's; task/affinity would bind the tasks of
# every node to the same CPUs.
TaskPlugin=task/none
SlurmdParameters=config_overrides
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
# One line per attempt of every job, with its state and node.
JobCompType=jobcomp/filetxt
JobCompLoc=$CLUSTER_DIR/jobcomp.txt
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0,bf_interval=2,sched_interval=5
MpiDefault=none
ReturnToService=2
MinJobAge=5
SlurmdTimeout=5
MessageTimeout=5
$(printf '%s\n' "${lines[@]}")
PartitionName=ci Nodes=n[1-$#] Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$CLUSTER_DIR/slurm.conf

  # A fresh key: the packaged one belongs to the munge user.
  head -c 1024 /dev/urandom >"$CLUSTER_DIR/munge.key"
  chmod 0400 "$CLUSTER_DIR/munge.key"
  munged --foreground --force --key-file="$CLUSTER_DIR/munge.key" \
    --socket="$CLUSTER_DIR/munge.socket" --pid-file="$CLUSTER_DIR/munged.pid" \
    --seed-file="$CLUSTER_DIR/munge.seed" >"$CLUSTER_DIR/munged.log" 2>&1 &
  cluster_munged_pid=$!
  cluster_wait 30 "a munge credential" cluster_munge_works || return 1
  slurmctld -D -i >"$CLUSTER_DIR/slurmctld.log" 2>&1 &
  cluster_slurmctld_pid=$!
  for node in "${CLUSTER_NODES[@]}"; do cluster_start_node "$node"; done
  for node in "${CLUSTER_NODES[@]}"; do cluster_wait_state "$node" idle || return 1; done
}

cluster_munge_works() {
  munge -n -S "$CLUSTER_DIR/munge.socket" 2>/dev/null |
    unmunge -S "$CLUSTER_DIR/munge.socket" >/dev/null 2>&1
}

cluster_crash() {
  kill -KILL "${cluster_node_pid[$1]}"
  wait "${cluster_node_pid[$1]}" 2>/dev/null || true
  cluster_node_pid[$1]=''
}

cluster_restart() {
  cluster_start_node "$1"
  cluster_wait_state "$1" idle
}

cluster_logs() {
  local log
  [[ -n $CLUSTER_DIR ]] || return 0
  for log in "$CLUSTER_DIR"/*.log "$CLUSTER_DIR"/*.out "$CLUSTER_DIR"/jobcomp.txt; do
    [[ -s $log ]] || continue
    echo "---- ${log#"$CLUSTER_DIR"/}"
    cat "$log"
  done
}

cluster_stop() {
  local node tries=0
  [[ -n $CLUSTER_DIR ]] || return 0
  if cluster_running "$cluster_slurmctld_pid"; then
    # Job steps outlive slurmd: cancel them first, and let them go (a job on
    # a crashed node stays until the node is declared down: not waited for).
    scancel --user="$(id -un)" 2>/dev/null
    while [[ -n $(squeue -h -t R,CG -o %i 2>/dev/null) ]] && ((tries++ < 50)); do sleep 0.2; done
  fi
  for node in "${CLUSTER_NODES[@]}"; do
    # unshare ignores SIGTERM while it waits for its child; the jobs are gone
    # and the node's files go with the folder, so it is crashed.
    [[ -z ${cluster_node_pid[$node]:-} ]] || cluster_crash "$node"
  done
  cluster_stop_pid "$cluster_slurmctld_pid"
  cluster_stop_pid "$cluster_munged_pid"
  cluster_slurmctld_pid='' cluster_munged_pid=''
  rm -rf "$CLUSTER_DIR"
  CLUSTER_DIR=''
}
