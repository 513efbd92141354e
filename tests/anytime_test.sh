#!/usr/bin/env bash
# scripts/anytime through the real script and the real binary: exact CSV,
# the errors, and the PNG when gnuplot is present.
# Usage: anytime_test.sh path/to/knapsack-rs; run from the repository.
set -u
export KNAPSACK_RS
KNAPSACK_RS=$(realpath "$1")
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
anytime=scripts/anytime
four=examples/four-items.txt
hundred=examples/uncorrelated-100.txt

check "four items, seed 1" 0 $'evaluations,best_fitness\n1,6\n2,17\n4,17\n8,17\n10,17' "" \
  -- $anytime $four 1 10
check "a power of two ends the curve once" 0 $'evaluations,best_fitness\n1,15\n2,15\n4,16\n8,17' "" \
  -- $anytime $four 2 8
check "one evaluation" 0 $'evaluations,best_fitness\n1,6' "" -- $anytime $four 1 1

# Every point is what knapsack-rs itself prints for that budget.
want="evaluations,best_fitness"
for b in 1 2 4 8 16 32 64 128 256 512 1000; do
  line=$("$KNAPSACK_RS" $hundred $b 7)
  want+=$'\n'"$b,${line#* }"
done
check "hundred items, as knapsack-rs prints them" 0 "$want" "" -- $anytime $hundred 7 1000

# Several curves: every instance with every seed, fields quoted as CSV needs.
cp $four "$tmp/a,b.txt"
check "two instances, two seeds" 0 "instance,seed,evaluations,best_fitness
$four,1,1,6
$four,1,2,17
$four,1,3,17
$four,2,1,15
$four,2,2,15
$four,2,3,16
\"$tmp/a,b.txt\",1,1,6
\"$tmp/a,b.txt\",1,2,17
\"$tmp/a,b.txt\",1,3,17
\"$tmp/a,b.txt\",2,1,15
\"$tmp/a,b.txt\",2,2,15
\"$tmp/a,b.txt\",2,3,16" "" -- $anytime --instance "$tmp/a,b.txt" $four 1 3 --seed 2

usage="usage : anytime [--png FICHIER] [--seed GRAINE]... [--instance INSTANCE]... INSTANCE GRAINE MAX_ÉVALUATIONS"
check "help" 0 "$usage" "" -- $anytime --help
check "two arguments" 2 "" "anytime: $usage" -- $anytime $four 1
check "four arguments" 2 "" "anytime: $usage" -- $anytime $four 1 10 x
check "unknown option" 2 "" "anytime: option inconnue : « --max »" -- $anytime --max 10 $four 1
check "negative seed" 0 "evaluations,best_fitness
1,$("$KNAPSACK_RS" $four 1 -3 | cut -d' ' -f2)" "" -- $anytime $four -3 1
check "option without its value" 2 "" "anytime: l'option --seed attend une valeur" -- $anytime $four 1 10 --seed
for max in 0 abc 12x -1 ' 5' 4294967296 99999999999; do
  check "maximum « $max »" 2 "" \
    "anytime: MAX_ÉVALUATIONS doit être un entier de 1 à 4294967295 : « $max »" -- $anytime $four 1 "$max"
done

# A failed run: knapsack-rs's own line, nothing on stdout.
check "missing instance" 1 "" \
  "knapsack-rs: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- $anytime $four 1 10 --instance "$tmp/none"
check "KNAPSACK_RS not a program" 1 "" \
  "anytime: KNAPSACK_RS n'est pas un programme exécutable : « $tmp/none »" \
  -- env KNAPSACK_RS="$tmp/none" $anytime $four 1 10
printf '#!/bin/sh\necho "$2 1 2"\n' >"$tmp/garbled"
printf '#!/bin/sh\nkill -9 $$\n' >"$tmp/killed"
chmod +x "$tmp/garbled" "$tmp/killed"
check "unexpected reply" 1 "" "anytime: réponse inattendue de $tmp/garbled pour le budget 1 : « 1 1 2 »" \
  -- env KNAPSACK_RS="$tmp/garbled" $anytime $four 1 10
check "killed without a message" 1 "" \
  "anytime: $tmp/killed s'est arrêté avec le statut 137 (budget 1, graine « 1 »)" \
  -- env KNAPSACK_RS="$tmp/killed" $anytime $four 1 10

if command -v gnuplot >/dev/null; then
  check "PNG, CSV still printed" 0 $'evaluations,best_fitness\n1,6\n2,17\n4,17\n8,17\n10,17' "" \
    -- $anytime --png "$tmp/curve.png" $four 1 10
  if [[ $(head -c 8 "$tmp/curve.png" 2>/dev/null | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
    fail "PNG signature" "$tmp/curve.png does not start with it"
  fi
  check "PNG not writable" 1 "" "anytime: impossible d'écrire « $tmp/no/curve.png »" \
    -- $anytime --png "$tmp/no/curve.png" $four 1 10
else
  echo "skip PNG cases: gnuplot is not installed"
fi

finish
