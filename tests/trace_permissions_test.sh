#!/usr/bin/env bash
# knapsack-rs-trace as a user who may not write where its outputs go: each
# run is refused before the search (the largest budget would not end in the
# seconds given), one line on stderr, status 1, files untouched. Started as
# root, the runs are made as nobody; exits 77 (skipped) when that cannot be.
# Usage: trace_permissions_test.sh path/to/knapsack-rs-trace
set -u
bin=$(realpath "$1")
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate bin
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
as_user=()
if [[ $(id -u) == 0 ]]; then
  command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || {
    skip "every case" "root, and no setpriv or no user nobody to run as"
    finish
  }
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
chmod 755 "$tmp"
cp examples/four-items.txt "$tmp/four.txt"
chmod 644 "$tmp/four.txt"
"${as_user[@]}" "$bin" "$tmp/four.txt" 10 1 >/dev/null 2>&1 || {
  skip "every case" "the program or its instance cannot be read as nobody"
  finish
}
big=4294967295
refused="rien n'est ajouté au jeu de données"
denied="impossible d'écrire : permission refusée ; $refused"

# A data set made by someone else, then closed to the runs' user in turn:
# the folder (with data_f1/ left open, where an append used to add a block
# the meta-data never listed), data_f1/, the data file, the lock.
"$bin" "$tmp/four.txt" 10 1 --ioh "$tmp/theirs" >/dev/null
chmod -R a+rX "$tmp/theirs"
chmod 777 "$tmp/theirs/data_f1"
chmod 666 "$tmp/theirs/data_f1/IOHprofiler_f1_DIM4.dat" "$tmp/theirs/.knapsack-rs-trace.lock"
chmod 755 "$tmp/theirs"
cp -a "$tmp/theirs" "$tmp/before"
# denied NAME MESSAGE -- ARGUMENTS...
denied() {
  local name=$1 message=$2
  shift 3
  check "$name" 1 "" "knapsack-rs-trace: $message" -- timeout 10 "${as_user[@]}" "$bin" "$tmp/four.txt" $big 1 "$@"
  check "$name: nothing changed" 0 "" "" -- diff -r "$tmp/before" "$tmp/theirs"
}
denied "a folder closed, data_f1/ open" "$tmp/theirs: $denied" -- --ioh "$tmp/theirs"
chmod 777 "$tmp/theirs"
chmod 755 "$tmp/theirs/data_f1"
chmod 644 "$tmp/theirs/data_f1/IOHprofiler_f1_DIM4.dat"
denied "a data file closed" "$tmp/theirs/data_f1/IOHprofiler_f1_DIM4.dat: $denied" -- --ioh "$tmp/theirs"
chmod 666 "$tmp/theirs/data_f1/IOHprofiler_f1_DIM4.dat"
chmod 644 "$tmp/theirs/.knapsack-rs-trace.lock"
denied "the lock closed" "$tmp/theirs/.knapsack-rs-trace.lock: $denied" -- --ioh "$tmp/theirs"
mkdir "$tmp/closed"
chmod 755 "$tmp/closed"
denied "a new data set in a closed folder" "$tmp/closed/new/deeper: $denied" -- --ioh "$tmp/closed/new/deeper"
denied "a solution in a closed folder" \
  "$tmp/closed/solution: impossible d'écrire la solution : permission refusée" -- --solution "$tmp/closed/solution"
: >"$tmp/solution"
chmod 644 "$tmp/solution"
denied "a solution file closed" \
  "$tmp/solution: impossible d'écrire la solution : permission refusée" -- --solution "$tmp/solution"

finish
