#!/usr/bin/env bash
# knapsack-rs-trace through the real binary: its CSV against knapsack-rs,
# the solution file, the IOHprofiler data set byte for byte, runs that must
# be refused before the search, appends that fail part-way, concurrent
# appends, and the errors.
# Usage: trace_test.sh path/to/knapsack-rs-trace path/to/knapsack-rs
#          path/to/failing-calls.so path/to/random-other.so
set -u
bin=$(realpath "$1")
search=$(realpath "$2")
failing_calls=$(realpath "$3")
random_other=$(realpath "$4")
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate bin search
four=examples/four-items.txt
header=evaluation,fitness,profit,weight,feasible
usage='usage : knapsack-rs-trace INSTANCE EVALUATIONS GRAINE [--solution FICHIER] [--ioh DOSSIER [--function-id N] [--function-name NOM] [--instance-id N]] [--part K/N | --join PARTIE...]'

# The CSV.
check "four items" 0 "$header
1,6,21,15,0
2,17,17,7,1" "" -- "$bin" $four 10 1
check "budget 0 is one evaluation" 0 "$header
1,6,21,15,0" "" -- "$bin" $four 0 1
check "arguments read as knapsack-rs reads them, with its warnings" 0 "$("$bin" $four 12 0)" \
  "knapsack-rs-trace: attention : ÉVALUATIONS « 12xyz » n'est pas un entier décimal : lu comme 12, soit 12 évaluations
knapsack-rs-trace: attention : GRAINE « abc » n'est pas un entier décimal : lu comme 0" \
  -- "$bin" $four 12xyz abc
check "integral fitness without exponent" 0 "$header
1,0,0,0,1
2,1500000,1500000,1,1" "" -- "$bin" <(echo "1 1500000 1 5") 10 3

# For every budget b, the last row up to b is the best of knapsack-rs with b
# (printed as knapsack-rs prints it).
for file in examples/uncorrelated-100.txt examples/inverse-500.txt examples/strongly-1000.txt; do
  for seed in 1 9; do
    "$bin" $file 100000 $seed >"$tmp/trace"
    for budget in 1 10 1000 65536 100000; do
      got=$(awk -F, -v b=$budget 'NR > 1 && $1 <= b { f = $2 } END { printf "%d %.6g\n", b, f }' \
        "$tmp/trace")
      want=$("$search" $file $budget $seed)
      [[ $got == "$want" ]] || fail "best up to $budget of $file seed $seed" "got $got, want $want"
    done
    # Evaluations increase and so does the fitness, strictly.
    awk -F, 'NR > 2 && ($1 <= e || $2 <= f) { exit 1 } NR > 1 { e = $1; f = $2 }' "$tmp/trace" ||
      fail "rows of $file seed $seed" "not strictly increasing"
  done
done
echo "ok   last rows against knapsack-rs"

# The same rows on one CPU as on all of them, on a run long enough for threads.
if command -v taskset >/dev/null; then
  check "one CPU or all" 0 "$("$bin" examples/uncorrelated-100.txt 2000000 5)" "" \
    -- taskset -c 0 "$bin" examples/uncorrelated-100.txt 2000000 5
else
  skip "one CPU or all" "taskset is not installed"
fi

# The solution file: the best's items, which sum to the last row's profit
# and weight.
check "solution of four items" 0 "$("$bin" $four 10 1)" "" -- "$bin" $four 10 1 --solution "$tmp/solution"
check "solution file" 0 "0 1" "" -- cat "$tmp/solution"
"$bin" examples/weakly-200.txt 50000 4 --solution "$tmp/solution" >"$tmp/trace"
sums=$(awk 'NR == 2 { for (i = 1; i <= NF; ++i) p[i - 1] = $i }
            NR == 3 { for (i = 1; i <= NF; ++i) w[i - 1] = $i }
            FNR == 1 && FILENAME != ARGV[1] { n = split($0, items, " ");
              for (i = 1; i <= n; ++i) { P += p[items[i]]; W += w[items[i]] } }
            END { print P "," W }' examples/weakly-200.txt "$tmp/solution")
check "solution sums" 0 "$sums" "" -- sh -c 'tail -n 1 "$0" | cut -d, -f3,4' "$tmp/trace"
"$bin" <(echo "1 -5 1 10") 10 3 --solution "$tmp/solution" >/dev/null
echo >"$tmp/newline"
check "empty solution is an empty line" 0 "" "" -- cmp "$tmp/newline" "$tmp/solution"

# The IOHprofiler data set, byte for byte: three seeds, three entries and
# three blocks, each ending at the budget; the header names the function and
# the instance's digest.
columns='"function evaluation" "current f(x)" "best-so-far f(x)" "current af(x)+b" "best af(x)+b"'
for seed in 1 2 3; do "$bin" $four 10 $seed --ioh "$tmp/ioh" >/dev/null; done
four_header="suite = 'knapsack-rs', funcId = 1, funcName = 'four-items', DIM = 4, algId = 'random-search', maximization = T, dynamicAttribute = seed, instanceDigests = '1:1c760a7d7e1ea2c8', dataBytes = 416"
check "IOH meta-data" 0 "$four_header
%
data_f1/IOHprofiler_f1_DIM4.dat, 1:10|17;1, 1:10|17;2, 1:10|16;3" "" -- cat "$tmp/ioh/IOHprofiler_f1_four-items.info"
check "IOH data" 0 "$columns
1 6 6 6 6
2 17 17 17 17
10 17 17 17 17
$columns
1 15 15 15 15
3 16 16 16 16
7 17 17 17 17
10 17 17 17 17
$columns
1 7 7 7 7
2 10 10 10 10
4 16 16 16 16
10 16 16 16 16" "" -- cat "$tmp/ioh/data_f1/IOHprofiler_f1_DIM4.dat"
check "IOH files" 0 ".knapsack-rs-trace.lock
IOHprofiler_f1_four-items.info
data_f1
data_f1/IOHprofiler_f1_DIM4.dat" "" -- sh -c 'cd "$0" && find . -mindepth 1 | cut -c3- | LC_ALL=C sort' "$tmp/ioh"

# The options, a name made safe, a budget of 0 (whose one evaluation is the
# last), the instance id in the digests.
cp $four "$tmp/my inst.v2.txt"
"$bin" "$tmp/my inst.v2.txt" 0 1 --ioh "$tmp/named" >/dev/null
"$bin" $four 10 1 --ioh "$tmp/named" --function-id 4 --function-name case_A-2 --instance-id 7 >/dev/null
check "name made safe, budget 0" 0 "suite = 'knapsack-rs', funcId = 1, funcName = 'my_inst_v2', DIM = 4, algId = 'random-search', maximization = T, dynamicAttribute = seed, instanceDigests = '1:1c760a7d7e1ea2c8', dataBytes = 99
%
data_f1/IOHprofiler_f1_DIM4.dat, 1:1|6;1" "" -- cat "$tmp/named/IOHprofiler_f1_my_inst_v2.info"
check "budget 0, one row" 0 "$columns
1 6 6 6 6" "" -- cat "$tmp/named/data_f1/IOHprofiler_f1_DIM4.dat"
check "function and instance ids" 0 "suite = 'knapsack-rs', funcId = 4, funcName = 'case_A-2', DIM = 4, algId = 'random-search', maximization = T, dynamicAttribute = seed, instanceDigests = '7:1c760a7d7e1ea2c8', dataBytes = 128
%
data_f4/IOHprofiler_f4_DIM4.dat, 7:10|17;1" "" -- cat "$tmp/named/IOHprofiler_f4_case_A-2.info"
# Another instance under another instance id of the same function is one
# more digest.
printf '4 1 2 3 4 4 3 2 1 5\n' >"$tmp/other.txt"
"$bin" "$tmp/other.txt" 10 1 --ioh "$tmp/named" --function-id 4 --function-name case_A-2 --instance-id 8 >/dev/null
check "a second instance id" 0 "suite = 'knapsack-rs', funcId = 4, funcName = 'case_A-2', DIM = 4, algId = 'random-search', maximization = T, dynamicAttribute = seed, instanceDigests = '7:1c760a7d7e1ea2c8 8:ce50e0bc7d218e44', dataBytes = 258" "" \
  -- head -n 1 "$tmp/named/IOHprofiler_f4_case_A-2.info"

# Runs the files cannot take are refused before the search: with the
# largest budget, a run that started would not end in the seconds given
# (a data set in disorder is given its own budget, which is compared first).
# One line on stderr, status 1, every file as it was.
refused="rien n'est ajouté au jeu de données"
cp -r "$tmp/ioh" "$tmp/before"
info=$tmp/ioh/IOHprofiler_f1_four-items.info
dat=$tmp/ioh/data_f1/IOHprofiler_f1_DIM4.dat
big=4294967295
printf '4 1 2 3 4 4 3 2 1 5\n' >"$tmp/four-items.txt"
cp examples/uncorrelated-100.txt "$tmp/hundred/four-items.txt" 2>/dev/null ||
  { mkdir "$tmp/hundred" && cp examples/uncorrelated-100.txt "$tmp/hundred/four-items.txt"; }
# refused NAME MESSAGE SETUP -- COMMAND...: SETUP (a shell command) damages
# the data set first; the data set is then put back.
refused() {
  local name=$1 message=$2 setup=$3
  shift 4
  rm -rf "$tmp/ioh" && cp -r "$tmp/before" "$tmp/ioh"
  eval "$setup"
  rm -rf "$tmp/damaged" && cp -r "$tmp/ioh" "$tmp/damaged"
  check "refused: $name" 1 "" "knapsack-rs-trace: $message" -- timeout 10 "$@"
  check "refused: $name, nothing changed" 0 "" "" -- diff -r "$tmp/damaged" "$tmp/ioh"
}
refused "another n" \
  "$info: un autre nombre d'objets : DIM = 4 dans le fichier, 100 pour cette exécution ; $refused" \
  : -- "$bin" "$tmp/hundred/four-items.txt" $big 1 --ioh "$tmp/ioh"
refused "another function under the same id" \
  "$info: la fonction 1 s'y nomme « four-items », pas « other » (--function-id ou --function-name) ; $refused" \
  : -- "$bin" $four $big 1 --ioh "$tmp/ioh" --function-name other
refused "another algorithm" \
  "$info: un autre algorithme : algId = 'other' dans le fichier, 'random-search' pour cette exécution ; $refused" \
  "sed -i \"s/algId = 'random-search'/algId = 'other'/\" '$info'" -- "$bin" $four $big 1 --ioh "$tmp/ioh"
refused "another budget" \
  "$info: un autre budget : 10 évaluations dans le fichier, $big pour cette exécution (un budget par dossier, ou --function-id) ; $refused" \
  : -- "$bin" $four $big 1 --ioh "$tmp/ioh"
refused "another instance under the same instance id" \
  "$info: une autre instance sous le numéro d'instance 1 (empreinte 1c760a7d7e1ea2c8 dans le fichier, ce50e0bc7d218e44 pour celle-ci ; --instance-id ou --function-id) ; $refused" \
  : -- "$bin" "$tmp/four-items.txt" 10 1 --ioh "$tmp/ioh"
refused "not three lines" \
  "$info: pas les trois lignes de méta-données attendues (en-tête, %, fichier de données et exécutions) ; $refused" \
  "sed -i 2d '$info'" -- "$bin" $four $big 1 --ioh "$tmp/ioh"
refused "fewer blocks than runs" \
  "$dat: 2 blocs pour 3 exécutions listées dans IOHprofiler_f1_four-items.info ; $refused" \
  "sed -i 9,13d '$dat'" -- "$bin" $four 10 4 --ioh "$tmp/ioh"
refused "no data file under listed runs" \
  "$dat: fichier absent, pour 3 exécutions listées dans IOHprofiler_f1_four-items.info ; $refused" \
  "rm '$dat'" -- "$bin" $four 10 4 --ioh "$tmp/ioh"
refused "a data file changed by hand" \
  "$dat: les blocs des exécutions listées font 426 octets, IOHprofiler_f1_four-items.info en attend 416 (fichier modifié) ; $refused" \
  "sed -i '2a 1 1 1 1 1' '$dat'" -- "$bin" $four 10 4 --ioh "$tmp/ioh"
refused "not a data file" \
  "$dat: ce n'est pas un fichier de données de ce format ; $refused" \
  "echo x >'$dat'" -- "$bin" $four 10 4 --ioh "$tmp/ioh"
refused "a file for the directory" "$tmp/ioh/$(basename "$info"): ce n'est pas un dossier" \
  : -- "$bin" $four $big 1 --ioh "$info"
refused "a folder for the solution" \
  "$tmp/ioh: impossible d'écrire la solution : c'est un dossier" \
  : -- "$bin" $four $big 1 --solution "$tmp/ioh"
refused "a solution in no folder" \
  "$tmp/none/solution: impossible d'écrire la solution : aucun fichier ou dossier de ce nom" \
  : -- "$bin" $four $big 1 --solution "$tmp/none/solution"
refused "a data set in a file's folder" \
  "$info/x: impossible d'écrire : un élément du chemin n'est pas un dossier ; $refused" \
  : -- "$bin" $four $big 1 --ioh "$info/x"

# A run is (function, instance id, seed): the same run again is refused,
# seed 0 being seed 1.
refused "the same run again" \
  "$info: l'exécution de l'instance 1 avec la graine 2 y est déjà ; $refused" \
  : -- "$bin" $four 10 2 --ioh "$tmp/ioh"
refused "seed 0, which is seed 1" \
  "$info: l'exécution de l'instance 1 avec la graine 1 y est déjà (la graine 0 est la 1) ; $refused" \
  : -- "$bin" $four 10 0 --ioh "$tmp/ioh"
refused "another attribute per run" \
  "$info: un autre attribut par exécution : dynamicAttribute = run dans le fichier, seed pour cette exécution ; $refused" \
  "sed -i '1s/dynamicAttribute = seed/dynamicAttribute = run/' '$info'" -- "$bin" $four $big 4 --ioh "$tmp/ioh"
refused "an entry without its seed" \
  "$info: entrée d'exécution illisible : , 1:10|17 ; $refused" \
  "sed -i '3s/;2//' '$info'" -- "$bin" $four $big 4 --ioh "$tmp/ioh"
# Files written before the runs recorded their seeds stay as they are
# (IOHanalyzer loads them as before), and say why they take no more runs:
# those of the version before, and of the one before it (no funcName,
# digests or length in the header).
no_seeds="$info: ses exécutions n'enregistrent pas leur graine (fichiers d'une version antérieure) : un doublon n'y serait pas vu, un autre dossier ou --function-id ; $refused"
refused "files without seeds" "$no_seeds" \
  "sed -i '1s/dynamicAttribute = seed, //; 3s/;[0-9]*//g' '$info'" -- "$bin" $four 10 4 --ioh "$tmp/ioh"
refused "an earlier version's files" "$no_seeds" \
  "sed -i \"1s/.*/suite = 'knapsack-rs', funcId = 1, DIM = 4, algId = 'random-search', maximization = T/; 3s/;[0-9]*//g\" '$info'" \
  -- "$bin" $four 10 4 --ioh "$tmp/ioh"

# A block that the meta-data does not list (a run killed between its two
# files) is written over by the next append, and a killed run's temporary
# files are swept.
rm -rf "$tmp/ioh" && cp -r "$tmp/before" "$tmp/ioh"
printf '%s\n1 6 6 6 6\n2 1' "$columns" >>"$tmp/ioh/data_f1/IOHprofiler_f1_DIM4.dat"
: >"$tmp/ioh/IOHprofiler_f1_four-items.info.tmp12345"
: >"$tmp/ioh/data_f1/IOHprofiler_f1_DIM4.dat.tmp999"
"$bin" $four 10 4 --ioh "$tmp/ioh" >/dev/null
"$bin" $four 10 4 --ioh "$tmp/before" >/dev/null
check "unlisted block and temporary files gone" 0 "" "" -- diff -r "$tmp/before" "$tmp/ioh"

# A failing disk, through calls made to fail: the rows are on stdout all the
# same, status 1, and both files exactly as they were (the data file put
# back, or removed when it was new), no temporary file left.
# failing NAME VARIABLE=N MESSAGE FOLDER: appends seed 5 to FOLDER's copy.
failing() {
  local name=$1 fault=$2 message=$3 folder=$4
  rm -rf "$tmp/failing" "$tmp/failing_before"
  if [[ -d $folder ]]; then cp -r "$folder" "$tmp/failing"; else mkdir "$tmp/failing"; fi
  cp -r "$tmp/failing" "$tmp/failing_before"
  check "fails: $name" 1 "$("$bin" $four 10 5)" "knapsack-rs-trace: $tmp/failing/$message" \
    -- env "$preload=$failing_calls" "$fault" "$bin" $four 10 5 --ioh "$tmp/failing"
  check "fails: $name, files as they were" 0 "" "" \
    -- sh -c 'cd "$0" && find . -name "*.tmp*"; diff -r -x data_f1 -x .knapsack-rs-trace.lock "$1" . &&
      { [ ! -e "$1/data_f1" ] || diff -r "$1/data_f1" data_f1; }' "$tmp/failing" "$tmp/failing_before"
}
failing "the meta-data's rename" KNAPSACK_FAIL_RENAME=1 \
  "IOHprofiler_f1_four-items.info: impossible de remplacer : erreur d'entrée-sortie" "$tmp/before"
failing "the data's fsync" KNAPSACK_FAIL_FSYNC=1 \
  "data_f1/IOHprofiler_f1_DIM4.dat: impossible d'écrire : plus de place sur le périphérique" "$tmp/before"
failing "the meta-data's fsync" KNAPSACK_FAIL_FSYNC=2 \
  "IOHprofiler_f1_four-items.info: impossible de remplacer : plus de place sur le périphérique" "$tmp/before"
failing "the first run's rename" KNAPSACK_FAIL_RENAME=1 \
  "IOHprofiler_f1_four-items.info: impossible de remplacer : erreur d'entrée-sortie" "$tmp/new"
check "the first run's data file removed" 0 "" "" -- test ! -e "$tmp/failing/data_f1/IOHprofiler_f1_DIM4.dat"

# Eight runs appending at once lose nothing: eight entries and eight blocks,
# the blocks those of the runs made one after the other, each block's best
# its entry's.
for seed in 1 2 3 4 5 6 7 8; do
  "$bin" examples/uncorrelated-100.txt 300000 $seed --ioh "$tmp/sequential" >/dev/null
done
for seed in 1 2 3 4 5 6 7 8; do
  "$bin" examples/uncorrelated-100.txt 300000 $seed --ioh "$tmp/parallel" >/dev/null &
done
wait
# Each block of a data file on one line, and the bests of a meta-data file.
blocks() { awk -v c="$columns" '$0 == c { if (b) print b; b = ""; next } { b = b $0 ";" } END { print b }' "$1"; }
sorted_blocks() { blocks "$1" | sort; }
bests() { tail -n 1 "$1" | tr ',' '\n' | tail -n +2 | sed 's/.*|//; s/;.*//'; }
dat=data_f1/IOHprofiler_f1_DIM100.dat
info=IOHprofiler_f1_uncorrelated-100.info
check "concurrent blocks" 0 "$(sorted_blocks "$tmp/sequential/$dat")" "" \
  -- sorted_blocks "$tmp/parallel/$dat"
check "concurrent entries in block order" 0 \
  "$(blocks "$tmp/parallel/$dat" | sed 's/;$//; s/.*;//' | cut -d' ' -f3)" "" \
  -- bests "$tmp/parallel/$info"
# The same entries, each seed with its own best.
entries() { tail -n 1 "$1" | tr ',' '\n' | tail -n +2 | sort; }
check "eight entries" 0 "$(entries "$tmp/sequential/$info")" "" -- entries "$tmp/parallel/$info"

# A run split into parts: every part alone, then the join, which prints the
# whole run's trace and writes its solution and data set byte for byte as
# the whole run does, from parts given in any order; more parts than
# evaluations leave some empty, and budget 0 is one evaluation.
# parts_of INSTANCE BUDGET SEED N: parts 1..N in $tmp/parts, named p<K>.
parts_of() {
  rm -rf "$tmp/parts" && mkdir "$tmp/parts"
  local k
  for ((k = 1; k <= $4; ++k)); do
    "$bin" "$1" "$2" "$3" --part $k/"$4" >"$tmp/parts/p$k" || fail "part $k/$4 of $*" "status $?"
  done
}
for split in "$four 10 1 3" "$four 0 1 4" "$four 5 2 12" "examples/strongly-1000.txt 2000000 7 5" \
  "examples/uncorrelated-100.txt 4294967295 3 4294967295"; do
  read -r instance budget seed n <<<"$split"
  if ((n > 100)); then
    # The last of a huge number of parts: one evaluation, the run's last.
    check "the last of $n parts" 0 "knapsack-rs-trace part 1
instance fcbcc31c4797f73d
items 100
evaluations $budget
seed $seed
part $n/$n
draws $budget $budget
rows 1
4294967295,24215,24215,26537,1
best 211be1f08186ca2f72b69078b
end" "" -- "$bin" "$instance" "$budget" "$seed" --part "$n/$n"
    continue
  fi
  parts_of "$instance" "$budget" "$seed" "$n"
  rm -rf "$tmp/whole" "$tmp/joined" && mkdir "$tmp/whole" "$tmp/joined"
  "$bin" "$instance" "$budget" "$seed" --solution "$tmp/whole/best" --ioh "$tmp/whole/ioh" >"$tmp/whole/rows"
  # shellcheck disable=SC2046 # the parts, last first
  check "joined: $split" 0 "$(cat "$tmp/whole/rows")" "" -- "$bin" "$instance" "$budget" "$seed" \
    --solution "$tmp/joined/best" --ioh "$tmp/joined/ioh" --join $(ls -r "$tmp"/parts/p*)
  check "joined files: $split" 0 "" "" -- diff -r "$tmp/whole" "$tmp/joined" -x rows
done
check "an empty part" 0 "knapsack-rs-trace part 1
instance 1c760a7d7e1ea2c8
items 4
evaluations 1
seed 1
part 1/2
draws 1 0
rows 0
end" "" -- "$bin" $four 0 0 --part 1/2

# A join that does not have exactly this run's parts writes nothing: status
# 1, one line, no row, no solution, no data set.
parts_of $four 10 1 3
cp -r "$tmp/parts" "$tmp/three"
parts_of $four 10 2 3 && mv "$tmp/parts/p2" "$tmp/seed2"
parts_of $four 10 1 4 && mv "$tmp/parts/p2" "$tmp/four2"
head -c 60 "$tmp/three/p3" >"$tmp/cut"
# refused_join NAME MESSAGE PART...
refused_join() {
  local name=$1 message=$2
  shift 2
  rm -rf "$tmp/out_dir" && mkdir "$tmp/out_dir"
  check "join refused: $name" 1 "" "knapsack-rs-trace: $message" -- \
    "$bin" $four 10 1 --solution "$tmp/out_dir/best" --ioh "$tmp/out_dir/ioh" --join "$@"
  check "join refused: $name, nothing written" 0 "" "" -- ls -A "$tmp/out_dir"
}
p=$tmp/three
refused_join "a part missing" "il manque la partie 2/3" "$p/p1" "$p/p3"
refused_join "a part twice" "$p/p1: la partie 1/3 est donnée deux fois (déjà par $p/p1)" \
  "$p/p1" "$p/p2" "$p/p3" "$p/p1"
refused_join "another seed" "$tmp/seed2: une partie de la graine 2, pas 1" "$p/p1" "$tmp/seed2" "$p/p3"
refused_join "another N" "$tmp/four2: la partie 2/4 d'une course coupée en 4 parties, $p/p1 l'est en 3" \
  "$p/p1" "$tmp/four2" "$p/p3"
refused_join "a cut file" "$tmp/cut: fichier incomplet : la ligne 4 (« evaluations ») manque ou est coupée" \
  "$p/p1" "$p/p2" "$tmp/cut"
refused_join "not a part" "$four: ce n'est pas un fichier de partie de knapsack-rs-trace" "$p/p1" "$p/p2" "$four"
refused_join "no such part" "$tmp/none: impossible de lire : aucun fichier ou dossier de ce nom" \
  "$p/p1" "$p/p2" "$tmp/none"
check "join refused: another instance" 1 "" \
  "knapsack-rs-trace: $p/p1: une partie d'une autre instance (empreinte 1c760a7d7e1ea2c8, 4 objets ; ce50e0bc7d218e44, 4 objets pour celle-ci)" \
  -- "$bin" "$tmp/four-items.txt" 10 1 --join "$p"/p*
check "join refused: another budget" 1 "" \
  "knapsack-rs-trace: $p/p1: une partie d'une course de 10 évaluations, pas 11" -- "$bin" $four 11 1 --join "$p"/p*
# Parts start in the middle of the run, through the model of glibc's
# generator: elsewhere neither a part nor a join is made.
glibc_only="le random() de cette bibliothèque C n'est pas celui de la glibc, le seul avec lequel une course se coupe en parties"
check "no part without glibc's random()" 1 "" "knapsack-rs-trace: $glibc_only" \
  -- env "$preload=$random_other" "$bin" $four 10 1 --part 1/3
check "no join without glibc's random()" 1 "" "knapsack-rs-trace: $glibc_only" \
  -- env "$preload=$random_other" "$bin" $four 10 1 --join "$p"/p*
# A part stopped by a signal prints nothing and ends by it (--foreground:
# the signal to the part alone, not a second one to its process group).
timeout --foreground --preserve-status -s INT 1 "$bin" examples/strongly-1000.txt 4294967295 1 --part 1/2 \
  >"$tmp/out" 2>"$tmp/err"
status=$?
if [[ $status == 130 && ! -s $tmp/out ]] &&
  grep -qxE 'knapsack-rs-trace: interrompu après [0-9]+ évaluations sur 2147483647(, meilleur .*)? de la partie 1/2 ; rien n.est écrit' \
    "$tmp/err"; then
  echo "ok   a part stopped by SIGINT"
else
  fail "a part stopped by SIGINT" "status $status, stdout $(wc -c <"$tmp/out") bytes, stderr $(cat "$tmp/err")"
fi
check "part and --solution" 2 "" \
  "knapsack-rs-trace: --solution et --ioh vont avec --join, pas avec --part ; $usage" \
  -- "$bin" $four 10 1 --part 1/2 --solution "$tmp/x"
check "part and join" 2 "" "knapsack-rs-trace: --part et --join ne vont pas ensemble ; $usage" \
  -- "$bin" $four 10 1 --part 1/2 --join "$p/p1"
check "join without parts" 2 "" "knapsack-rs-trace: --join attend au moins un fichier de partie ; $usage" \
  -- "$bin" $four 10 1 --join
for bad in 0/3 4/3 3 1/ /2 1/x 1/4294967296; do
  check "part $bad" 2 "" \
    "knapsack-rs-trace: --part attend K/N, deux entiers décimaux avec 1 ≤ K ≤ N ≤ 4294967295 : « $bad » ; $usage" \
    -- "$bin" $four 10 1 --part $bad
done

# Errors: a bad command line is status 2 with the usage, the instance's
# errors are knapsack-rs's own.
check "no arguments" 2 "" "knapsack-rs-trace: au moins 3 arguments attendus, 0 donné ; $usage" -- "$bin"
check "two arguments" 2 "" "knapsack-rs-trace: au moins 3 arguments attendus, 2 donnés ; $usage" -- "$bin" $four 10
check "help" 0 "$usage" "" -- "$bin" --help
check "unknown option" 2 "" "knapsack-rs-trace: option inconnue : « --png » ; $usage" -- "$bin" $four 10 1 --png
check "option without its value" 2 "" "knapsack-rs-trace: --ioh attend une valeur ; $usage" -- "$bin" $four 10 1 --ioh
check "an empty folder name" 2 "" "knapsack-rs-trace: --ioh attend un dossier, pas un nom vide ; $usage" \
  -- "$bin" $four 10 1 --ioh ""
check "an empty file name" 2 "" "knapsack-rs-trace: --solution attend un fichier, pas un nom vide ; $usage" \
  -- "$bin" $four 10 1 --solution ""
check "an option before the instance" 2 "" \
  "knapsack-rs-trace: les options viennent après INSTANCE ÉVALUATIONS GRAINE : « --ioh » ; $usage" \
  -- "$bin" --ioh runs $four 10 1
check "an option before the seed" 2 "" \
  "knapsack-rs-trace: les options viennent après INSTANCE ÉVALUATIONS GRAINE : « --solution » ; $usage" \
  -- "$bin" $four 10 --solution best.txt 1
check "function id 0" 2 "" \
  "knapsack-rs-trace: --function-id doit être un entier décimal de 1 à 2147483647 : « 0 » ; $usage" \
  -- "$bin" $four 10 1 --ioh "$tmp/x" --function-id 0
check "unsafe function name" 2 "" \
  "knapsack-rs-trace: --function-name ne prend que des lettres, des chiffres, - et _ : « a/b » ; $usage" \
  -- "$bin" $four 10 1 --ioh "$tmp/x" --function-name a/b
check "instance id without --ioh" 2 "" \
  "knapsack-rs-trace: --function-id, --function-name et --instance-id vont avec --ioh ; $usage" \
  -- "$bin" $four 10 1 --instance-id 3
printf '2\n1 2\n3.5 4\n10\n' >"$tmp/decimal"
for instance in "$tmp/none" "$tmp" "$tmp/decimal"; do
  message=$("$search" "$instance" 10 1 2>&1)
  check "instance error $instance" 1 "" "${message/#knapsack-rs:/knapsack-rs-trace:}" -- "$bin" "$instance" 10 1
done
check "closed stdout" 1 "" "knapsack-rs-trace: impossible d'écrire la trace : descripteur de fichier fermé" \
  -- sh -c '"$0" "$1" 10 1 >&-' "$bin" $four

finish
