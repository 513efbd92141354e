#!/usr/bin/env bash
# Ctrl-C and SIGTERM, through the real binary: a stopped run prints no result
# line, ends by the signal (status 130 or 143), erases its progress line on a
# terminal, and says on stderr how many evaluations it made and the best
# fitness among them, which a run of exactly that budget must confirm.
# knapsack-rs-trace, stopped, prints the rows of the draws it made in full and
# writes their best as its solution, exactly those of a run of that budget,
# appends nothing, and says so the same way.
# Usage: signal_test.sh KNAPSACK_RS OTHER_GENERATOR_LIBRARY KNAPSACK_RS_TRACE
set -u
bin=$(realpath "$1")
other=$(realpath "$2")
trace=$(realpath "$3")
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate bin trace
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
# Job control, so that the runs started in the background do not ignore
# SIGINT, as a script's background jobs otherwise do (and then so does the
# program, which leaves an ignored signal ignored).
set -m

awk 'BEGIN { n = 10000; print n
  for (i = 0; i < n; i++) printf "%d ", i % 997 + 1; print ""
  for (i = 0; i < n; i++) printf "%d ", i * 7 % 991 + 1; print ""
  print 2500000 }' >"$tmp/wide"
budget=4294967295
stopped_line="^knapsack-rs: interrompu après ([0-9]+) évaluations sur $budget, meilleur ([-+.e0-9]+)$"
# The first CPU this process may run on: a run there has one thread, whose
# blocks end in drawing order, so what it counted is a prefix of the run.
one_cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

# Waits for process $1 to end, for at most ten seconds; its status is in
# $ended (999 when it did not end, and it is then killed).
wait_ended() {
  local pid=$1
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    ended=999
  else
    # (bash's report of the job's end is not wanted)
    wait "$pid" 2>/dev/null
    ended=$?
  fi
}

# stopped NAME SIGNAL STATUS PREFIX COMMAND...: runs the endless command on
# pipes, signals it after a second, and checks how it ended. With PREFIX
# "prefix" (one thread, or the plain search), what it counted is the start of
# the run: a run of that budget must print that best.
stopped() {
  local name=$1 signal=$2 status=$3 prefix=$4
  shift 4
  "$@" "$tmp/wide" $budget 1 >"$tmp/out" 2>"$tmp/err" &
  local pid=$!
  sleep 1
  kill -"$signal" $pid
  wait_ended $pid
  local err
  err=$(cat "$tmp/err")
  if [[ $ended != "$status" || -s $tmp/out ]] || ! [[ $err =~ $stopped_line ]]; then
    fail "$name" "status $ended (want $status), stdout [$(cat "$tmp/out")], stderr [$err]"
    return
  fi
  local count=${BASH_REMATCH[1]} best=${BASH_REMATCH[2]}
  if [[ $prefix == prefix ]]; then
    check "$name" 0 "$count $best" "" -- "$@" "$tmp/wide" "$count" 1
  elif ((count == 0 || count >= budget)); then
    fail "$name" "$count evaluations"
  else
    echo "ok   $name ($count evaluations)"
  fi
}

stopped "SIGINT, threads" INT 130 any "$bin"
stopped "SIGTERM, threads" TERM 143 any "$bin"
stopped "SIGINT, one thread" INT 130 prefix taskset -c "$one_cpu" "$bin"
# Another generator: the plain search, which counts each evaluation.
stopped "SIGTERM, plain search" TERM 143 prefix env "$preload=$other" "$bin"

# Started with SIGINT ignored (nohup, a script's background job), the run
# keeps ignoring it; SIGTERM still stops it.
(trap '' INT && exec "$bin" "$tmp/wide" $budget 1) >"$tmp/out" 2>"$tmp/err" &
pid=$!
sleep 1
kill -INT $pid
sleep 0.5
if ! kill -0 $pid 2>/dev/null; then
  wait_ended $pid
  fail "SIGINT ignored" "ended by it, status $ended, stderr [$(cat "$tmp/err")]"
else
  kill -TERM $pid
  wait_ended $pid
  if [[ $ended == 143 && ! -s $tmp/out ]] && [[ $(cat "$tmp/err") =~ $stopped_line ]]; then
    echo "ok   SIGINT ignored"
  else
    fail "SIGINT ignored" "then SIGTERM: status $ended, stderr [$(cat "$tmp/err")]"
  fi
fi

# On a terminal: the progress line, then after its erasure only the line
# that says where the run stopped. Usage: terminal_stopped NAME PATTERN
# COMMAND, COMMAND a shell command that the terminal's shell execs.
erase=$'\r\e[K'
terminal_stopped() {
  local name=$1 pattern=$2 command=$3
  script -qec "stty cols 200; echo \$\$ >'$tmp/pid'; exec $command" /dev/null >"$tmp/tty" &
  local script_pid=$!
  for _ in $(seq 100); do
    grep -q meilleur "$tmp/tty" 2>/dev/null && break
    sleep 0.1
  done
  kill -INT "$(cat "$tmp/pid")"
  wait_ended $script_pid
  local shown last
  shown=$(cat "$tmp/tty")
  last=${shown##*"$erase"}
  if [[ $shown != $'\r'[0-9]*"/$budget ("*", meilleur "* ]]; then
    fail "$name" "no progress line: $(cat -A <<<"$shown")"
  elif [[ $ended != 130 ]] || ! [[ ${last%$'\r'} =~ $pattern ]]; then
    fail "$name" "status $ended, after the erasure: $(cat -A <<<"$last")"
  else
    echo "ok   $name"
  fi
}
terminal_stopped "terminal, SIGINT" "$stopped_line" "'$bin' '$tmp/wide' $budget 1"

# The trace, stopped on pipes: the rows and the solution of a run of the
# budget it gives, no data set.
trace_line="^knapsack-rs-trace: interrompu après ([0-9]+) évaluations sur $budget, meilleur ([-+.e0-9]+)$"
trace_stopped() {
  local name=$1 signal=$2 status=$3
  shift 3
  rm -rf "$tmp/ioh" "$tmp/solution"
  "$@" "$trace" "$tmp/wide" $budget 1 --solution "$tmp/solution" --ioh "$tmp/ioh" \
    >"$tmp/out" 2>"$tmp/err" &
  local pid=$!
  sleep 1
  kill -"$signal" $pid
  wait_ended $pid
  local err
  err=$(cat "$tmp/err")
  if [[ $ended != "$status" ]] || ! [[ $err =~ $trace_line ]]; then
    fail "$name" "status $ended (want $status), stderr [$err]"
    return
  fi
  local count=${BASH_REMATCH[1]} best=${BASH_REMATCH[2]}
  if ((count == 0 || count >= budget)) || [[ -e $tmp/ioh/IOHprofiler_f1_wide.info ]]; then
    fail "$name" "$count evaluations, or appended: $(ls -A "$tmp/ioh" 2>&1)"
    return
  fi
  mv "$tmp/out" "$tmp/stopped_rows"
  mv "$tmp/solution" "$tmp/stopped_solution"
  check "$name: the rows of $count draws" 0 "$(cat "$tmp/stopped_rows")" "" \
    -- "$@" "$trace" "$tmp/wide" "$count" 1 --solution "$tmp/solution"
  check "$name: their solution" 0 "" "" -- cmp "$tmp/solution" "$tmp/stopped_solution"
  check "$name: their best" 0 "$count $best" "" -- "$@" "$bin" "$tmp/wide" "$count" 1
}
trace_stopped "trace, SIGINT, threads" INT 130 env
trace_stopped "trace, SIGTERM, plain search" TERM 143 env "$preload=$other"

# The trace on a terminal too.
terminal_stopped "trace, terminal, SIGINT" "$trace_line" "'$trace' '$tmp/wide' $budget 1 >/dev/null"

finish
