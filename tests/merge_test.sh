#!/usr/bin/env bash
# knapsack-rs-merge through the real binary: the canonical order against one
# process's appends, however the runs were cut into folders; merging again;
# every refusal with DEST as it was; a folder merged into itself; a merge
# killed before each of its steps, then completed, and an append after it.
# Usage: merge_test.sh path/to/knapsack-rs-merge path/to/knapsack-rs-trace
#          path/to/failing-calls.so
set -u
merge=$(realpath "$1")
trace=$(realpath "$2")
failing_calls=$(realpath "$3")
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate merge trace
four=examples/four-items.txt
hundred=examples/uncorrelated-100.txt
usage='usage : knapsack-rs-merge DESTINATION SOURCE...'
lock=.knapsack-rs-trace.lock
same() { diff -r -x "$lock" "$1" "$2"; }

# run FOLDER SEED INSTANCE: one run of each of two functions into FOLDER.
run() {
  "$trace" $four 10 "$2" --ioh "$1" --instance-id "$3" >/dev/null &&
    "$trace" $hundred 100 "$2" --ioh "$1" --function-id 2 --instance-id "$3" >/dev/null
}
# The campaign appended by one process in the canonical order (seed 0 is
# seed 1's run, so seeds 0 and 1 cannot both be there).
for instance in 1 2; do for seed in 0 2 3 10; do run "$tmp/one" $seed $instance; done; done
# The same runs, one folder per task, the tasks made in another order.
for seed in 10 3 2 0; do for instance in 2 1; do run "$tmp/task-$seed-$instance" $seed $instance; done; done
check "one folder per task" 0 "" "" -- "$merge" "$tmp/all" "$tmp"/task-*
check "the one-process campaign's bytes" 0 "" "" -- same "$tmp/one" "$tmp/all"
# Other cuts and orders: a task per seed, the sources reversed, a DEST that
# already holds runs that sort after the new ones.
for seed in 0 2 3 10; do
  "$merge" "$tmp/seed-$seed" "$tmp"/task-$seed-* || fail "seed $seed" "merge failed"
done
check "tasks per seed, reversed" 0 "" "" -- "$merge" "$tmp/cut" "$tmp/seed-10" "$tmp/seed-3" "$tmp/seed-2" "$tmp/seed-0"
check "tasks per seed, same bytes" 0 "" "" -- same "$tmp/one" "$tmp/cut"
"$merge" "$tmp/grown" "$tmp/task-10-2" "$tmp/task-3-1" || fail "grown" "first merge failed"
check "into a DEST that holds later runs" 0 "" "" -- "$merge" "$tmp/grown" "$tmp"/task-*
check "later runs, same bytes" 0 "" "" -- same "$tmp/one" "$tmp/grown"
cp -r "$tmp/all" "$tmp/again"
check "merging again" 0 "" "" -- "$merge" "$tmp/again" "$tmp"/task-* "$tmp/one"
check "merging again changes nothing" 0 "" "" -- diff -r "$tmp/all" "$tmp/again"

# Refusals: one line, status 1, DEST byte for byte as it was; a DEST that
# did not exist is not made.
info1=IOHprofiler_f1_four-items.info
dat1=data_f1/IOHprofiler_f1_DIM4.dat
not_merged="rien n'est fusionné"
cp -r "$tmp/task-2-1" "$tmp/src"
# refused NAME MESSAGE SETUP: SETUP damages a copy of one task's folder,
# $tmp/src, which is then merged into a copy of $tmp/all and into a new DEST.
refused() {
  local name=$1 message=$2 setup=$3
  rm -rf "$tmp/src" "$tmp/dest" "$tmp/new" && cp -r "$tmp/task-2-1" "$tmp/src" && cp -r "$tmp/all" "$tmp/dest"
  eval "$setup"
  check "refused: $name" 1 "" "knapsack-rs-merge: $message ; $not_merged" -- "$merge" "$tmp/dest" "$tmp/src"
  check "refused: $name, DEST as it was" 0 "" "" -- diff -r "$tmp/all" "$tmp/dest"
  "$merge" "$tmp/new" "$tmp/task-2-1" "$tmp/src" 2>/dev/null
  check "refused: $name, no new DEST" 0 "" "" -- test ! -e "$tmp/new"
}
printf '4 1 2 3 4 4 3 2 1 5\n' >"$tmp/other-four.txt"
src=$tmp/src
refused "a missing source" "$src: aucun fichier ou dossier de ce nom" 'rm -r "$src"'
refused "a file for a source" "$src: ce n'est pas un dossier" 'rm -r "$src"; echo x >"$src"'
refused "an empty folder" \
  "$src: aucun jeu de données IOHprofiler (pas de fichier IOHprofiler_f<id>_<nom>.info)" 'rm -r "$src"/*'
refused "files without seeds" \
  "$src/$info1: ses exécutions n'enregistrent pas leur graine (fichiers d'une version antérieure) : un doublon n'y serait pas vu, un autre dossier ou --function-id" \
  "sed -i '1s/dynamicAttribute = seed, //; 3s/;[0-9]*//g' '$src/$info1'"
refused "another algorithm" \
  "$src/$info1: un autre algorithme : other ici, random-search dans $tmp/dest/$info1" \
  "sed -i \"s/algId = 'random-search'/algId = 'other'/\" '$src/$info1'"
refused "another n under one function id" \
  "$src/$info1: un autre nombre d'objets : 100 ici, 4 dans $tmp/dest/$info1" \
  'rm -r "$src"; "$trace" $hundred 10 2 --ioh "$src" --function-name four-items >/dev/null'
refused "another name under one function id" \
  "$src/IOHprofiler_f1_four.info: un autre nom de fonction : four ici, four-items dans $tmp/dest/$info1" \
  'rm -r "$src"; "$trace" $four 10 2 --ioh "$src" --function-name four >/dev/null'
refused "another budget" \
  "$src/$info1: un autre budget : 11 ici, 10 dans $tmp/dest/$info1" \
  'rm -r "$src"; "$trace" $four 11 2 --ioh "$src" >/dev/null'
refused "another instance under one instance id" \
  "$src/$info1: une autre instance sous le numéro d'instance 1 (empreinte) : ce50e0bc7d218e44 ici, 1c760a7d7e1ea2c8 dans $tmp/dest/$info1" \
  'rm -r "$src"; "$trace" "$tmp/other-four.txt" 10 2 --ioh "$src" --function-name four-items >/dev/null'
refused "the same run with other data" \
  "$src/$info1: l'exécution de l'instance 1 avec la graine 2 est aussi dans $tmp/dest/$info1, avec d'autres données" \
  "sed -i '2s/^1 /2 /' '$src/$dat1'"
refused "a source not whole" \
  "$src/$dat1: incomplet : 60 octets, $info1 en liste 146" "truncate -s 60 '$src/$dat1'"
refused "a data file changed by hand" \
  "$src/$dat1: les 146 octets des exécutions listées dans $info1 ne sont pas leurs 1 blocs" \
  "sed -i '1s/function/fonction/' '$src/$dat1'"
refused "an entry without its seed" "$src/$info1: entrée d'exécution sans graine : , 1:10|17" \
  "sed -i '3s/;2//' '$src/$info1'"
check "a DEST in a file's folder" 1 "" \
  "knapsack-rs-merge: $tmp/all/$info1/x: impossible d'écrire : un élément du chemin n'est pas un dossier ; $not_merged" \
  -- "$merge" "$tmp/all/$info1/x" "$tmp/task-2-1"
check "a file for DEST" 1 "" "knapsack-rs-merge: $tmp/all/$info1: ce n'est pas un dossier ; $not_merged" \
  -- "$merge" "$tmp/all/$info1" "$tmp/task-2-1"

# A DEST its user may not write, as nobody when started as root: refused
# before anything is written.
if [[ $(id -u) != 0 ]] || { command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; }; then
  as_user=()
  [[ $(id -u) == 0 ]] && as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  chmod 755 "$tmp"
  run "$tmp/task-11" 11 1
  cp -r "$tmp/all" "$tmp/closed"
  chmod -R a+rX "$tmp/task-11" "$tmp/closed"
  denied="impossible d'écrire : permission refusée ; $not_merged"
  check "refused: DEST closed" 1 "" "knapsack-rs-merge: $tmp/closed: $denied" \
    -- "${as_user[@]}" "$merge" "$tmp/closed" "$tmp/task-11"
  chmod 777 "$tmp/closed" "$tmp/closed/data_f1"
  chmod 666 "$tmp/closed/$lock"
  check "refused: a data file closed" 1 "" "knapsack-rs-merge: $tmp/closed/$dat1: $denied" \
    -- "${as_user[@]}" "$merge" "$tmp/closed" "$tmp/task-11"
  check "refused: closed, DEST as it was" 0 "" "" -- diff -r "$tmp/all" "$tmp/closed"
else
  skip "a DEST that cannot be written" "root, and no setpriv or no user nobody to run as"
fi

# A folder merged into itself comes out clean: a killed append's block and
# temporary files gone, runs appended at once put in the canonical order.
cp -r "$tmp/all" "$tmp/self"
printf '%s\n1 6 6 6 6\n2 1' "$(head -n 1 "$tmp/all/$dat1")" >>"$tmp/self/$dat1"
: >"$tmp/self/$info1.tmp12345"
: >"$tmp/self/$dat1.tmp999"
check "merged into itself" 0 "" "" -- "$merge" "$tmp/self" "$tmp/self"
check "merged into itself, clean" 0 "" "" -- same "$tmp/all" "$tmp/self"
for instance in 1 2; do for seed in 10 3 0 2; do run "$tmp/parallel" $seed $instance & done; done
wait
check "appended at once, merged into itself" 0 "" "" -- "$merge" "$tmp/parallel" "$tmp/parallel"
check "appended at once, canonical" 0 "" "" -- same "$tmp/one" "$tmp/parallel"

# Killed before each step (every rename, fsync, link, unlink, ftruncate):
# each function, as its meta-data lists it, as it was or as after; the same
# merge run again completes it; an append after the kill works. DEST holds
# later runs of function 1 (merged by rewriting its data file) and a killed
# append's block in function 2 (merged by appending after its blocks).
"$merge" "$tmp/killed-before" "$tmp/task-10-2" "$tmp/task-3-2" "$tmp/task-2-1"
printf '%s\n1 6 6 6 6\n2 1' "$(head -n 1 "$tmp/all/$dat1")" >>"$tmp/killed-before/data_f2/IOHprofiler_f2_DIM100.dat"
sources=("$tmp"/task-0-* "$tmp"/task-10-1)
cp -r "$tmp/killed-before" "$tmp/killed-after"
"$merge" "$tmp/killed-after" "${sources[@]}"
# What IOHanalyzer reads of one function: its header, its entries and the
# listed bytes of the data file its meta-data names.
view() {
  local line3
  line3=$(tail -n 1 "$1")
  head -n 1 "$1"
  printf '%s\n' "${line3#*,}"
  head -c "$(head -n 1 "$1" | sed 's/.*dataBytes = //')" "$(dirname "$1")/${line3%%,*}"
}
step=1
while :; do
  rm -rf "$tmp/killed" && cp -r "$tmp/killed-before" "$tmp/killed"
  # In a subshell of its own, whose stderr takes the shell's "Killed".
  (env "$preload=$failing_calls" KNAPSACK_KILL_AT=$step "$merge" "$tmp/killed" "${sources[@]}"
    exit $?) 2>/dev/null
  status=$?
  [[ $status == 0 ]] && break
  [[ $status == 137 ]] || { fail "killed at step $step" "status $status"; break; }
  for info in IOHprofiler_f1_four-items.info IOHprofiler_f2_uncorrelated-100.info; do
    got=$(view "$tmp/killed/$info")
    [[ $got == "$(view "$tmp/killed-before/$info")" || $got == "$(view "$tmp/killed-after/$info")" ]] ||
      fail "killed at step $step" "$info half merged"
  done
  cp -r "$tmp/killed" "$tmp/killed-append"
  run "$tmp/killed-append" 11 1 || fail "killed at step $step" "the next append failed"
  "$merge" "$tmp/killed" "${sources[@]}" || fail "killed at step $step" "the merge again failed"
  same "$tmp/killed" "$tmp/killed-after" || fail "killed at step $step" "the merge again differs"
  rm -rf "$tmp/killed-append"
  step=$((step + 1))
done
check "killed at each of $((step - 1)) steps, then completed" 0 "" "" -- same "$tmp/killed" "$tmp/killed-after"
((step > 10)) || fail "kill points" "only $step steps"

# On a file system without hard links the staged data file is renamed
# into place instead: the same bytes.
rm -rf "$tmp/killed" && cp -r "$tmp/killed-before" "$tmp/killed"
check "no hard links" 0 "" "" \
  -- env "$preload=$failing_calls" KNAPSACK_FAIL_LINK=1 "$merge" "$tmp/killed" "${sources[@]}"
check "no hard links, same bytes" 0 "" "" -- same "$tmp/killed" "$tmp/killed-after"

# The command line.
check "help" 0 "$usage" "" -- "$merge" --help
check "no source" 2 "" "knapsack-rs-merge: au moins 2 arguments attendus, 1 donné ; $usage" -- "$merge" "$tmp/x"
check "unknown option" 2 "" "knapsack-rs-merge: option inconnue : « --force » ; $usage" \
  -- "$merge" --force "$tmp/x" "$tmp/all"
check "an empty folder name" 2 "" "knapsack-rs-merge: un nom de dossier vide ; $usage" -- "$merge" "" "$tmp/all"
check "-- before a folder named like an option" 0 "" "" -- sh -c 'cd "$1" && "$0" -- -x all' "$merge" "$tmp"
check "that folder" 0 "" "" -- same "$tmp/all" "$tmp/-x"

finish
