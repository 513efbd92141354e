#!/usr/bin/env bash
# scripts/anytime through the real script and the real trace program: exact
# CSV, every point against knapsack-rs, how it finds the trace program, the
# errors, and the pictures when gnuplot is present (the documented one too).
# Usage: anytime_test.sh path/to/knapsack-rs-trace path/to/knapsack-rs; run
# from the repository.
set -u
export KNAPSACK_RS_TRACE
KNAPSACK_RS_TRACE=$(realpath "$1")
knapsack=$(realpath "$2")
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
emulate KNAPSACK_RS_TRACE knapsack
anytime=scripts/anytime
four=examples/four-items.txt
hundred=examples/uncorrelated-100.txt

# Seed 1 improves at draws 1 and 2, seed 2 at 1, 3 and 7.
check "four items, seed 1: the improvements, then the budget" 0 \
  $'evaluations,best_fitness\n1,6\n2,17\n10,17' "" -- $anytime $four 1 10
check "last improvement on the budget: not repeated" 0 \
  $'evaluations,best_fitness\n1,15\n3,16\n7,17' "" -- $anytime $four 2 7
check "one evaluation" 0 $'evaluations,best_fitness\n1,6' "" -- $anytime $four 1 1
check "a seed read otherwise than written: the trace's warning, once for two instances" 0 \
  "instance,seed,evaluations,best_fitness
$four,abc,1,6
$four,abc,2,17
$hundred,abc,1,26321
$hundred,abc,2,26321" \
  "knapsack-rs-trace: attention : GRAINE « abc » n'est pas un entier décimal : lu comme 0" \
  -- $anytime $four abc 2 --instance $hundred

# The curve is a step function: at every budget b its value (the last point
# at or before b) is what knapsack-rs prints for b, %g-rounded as it prints.
# Budgets at, just before and just after each improvement, and between.
$anytime $hundred 2 300000 >"$tmp/curve.csv"
mapfile -t budgets < <(awk -F, 'NR > 1 { print $1; print $1 + 1; if ($1 > 1) print $1 - 1; print int($1 * 1.7) }' \
  "$tmp/curve.csv" | awk '$1 >= 1 && $1 <= 300000' | sort -n -u)
mismatches=()
for b in "${budgets[@]}"; do
  value=$(awk -F, -v b="$b" 'NR > 1 && $1 <= b { v = $2 } END { print v }' "$tmp/curve.csv")
  want=$("$knapsack" $hundred "$b" 2)
  [[ "$b $(printf '%g' "$value")" == "$want" ]] || mismatches+=("$b: curve $value, knapsack-rs $want")
done
if ((${#mismatches[@]} == 0 && ${#budgets[@]} > 20)); then
  echo "ok   hundred items: the curve at ${#budgets[@]} budgets is knapsack-rs's best"
else
  fail "hundred items: the curve is knapsack-rs's best" "${#budgets[@]} budgets; ${mismatches[*]:-}"
fi

# Several curves: every instance with every seed, fields quoted as CSV needs.
cp $four "$tmp/a,b.txt"
check "two instances, two seeds" 0 "instance,seed,evaluations,best_fitness
$four,1,1,6
$four,1,2,17
$four,1,3,17
$four,2,1,15
$four,2,3,16
\"$tmp/a,b.txt\",1,1,6
\"$tmp/a,b.txt\",1,2,17
\"$tmp/a,b.txt\",1,3,17
\"$tmp/a,b.txt\",2,1,15
\"$tmp/a,b.txt\",2,3,16" "" -- $anytime --instance "$tmp/a,b.txt" $four 1 3 --seed 2

# The quartiles over seeds 1, 2, 3 (curves 6 17 . . . . . . . 17, 15 . 16 . .
# . 17 . . 17 and 7 10 . 16 . . . . . 16), interpolated between order
# statistics: at draw 1 the values 6, 7, 15 give 6.5, 7 and 11.
$anytime $four 1 10 --seed 2 --seed 3 --quartiles "$tmp/q.csv" >/dev/null
check "quartiles" 0 "instance,evaluations,lower_quartile,median,upper_quartile
$four,1,6.5,7,11
$four,2,12.5,15,16
$four,3,13,16,16.5
$four,4,16,16,16.5
$four,7,16.5,17,17
$four,10,16.5,17,17" "" -- cat "$tmp/q.csv"

usage="usage : anytime [--png FICHIER] [--pdf FICHIER] [--svg FICHIER] [--lang en|fr] [--quartiles FICHIER] [--seed GRAINE]... [--seeds PREMIÈRE..DERNIÈRE]... [--instance INSTANCE]... INSTANCE GRAINE MAX_ÉVALUATIONS"
$anytime --help >"$tmp/help" 2>&1
if [[ $(head -n 1 "$tmp/help") == "$usage" && $(wc -l <"$tmp/help") -gt 5 ]]; then echo "ok   help"; else
  fail "help" "$(cat "$tmp/help")"
fi
# Installed under its own name, it speaks under it.
cp $anytime "$tmp/knapsack-rs-anytime"
check "installed name in messages" 2 "" \
  "knapsack-rs-anytime: ${usage/anytime/knapsack-rs-anytime}" -- "$tmp/knapsack-rs-anytime" $four 1
check "two arguments" 2 "" "anytime: $usage" -- $anytime $four 1
check "four arguments" 2 "" "anytime: $usage" -- $anytime $four 1 10 x
check "unknown option" 2 "" "anytime: option inconnue : « --max »" -- $anytime --max 10 $four 1
check "negative seed" 0 "evaluations,best_fitness
1,$("$knapsack" $four 1 -3 | cut -d' ' -f2)" "" -- $anytime $four -3 1
check "option without its value" 2 "" "anytime: l'option --seed attend une valeur" -- $anytime $four 1 10 --seed
for max in 0 abc 12x -1 ' 5' 4294967296 99999999999; do
  check "maximum « $max »" 2 "" \
    "anytime: MAX_ÉVALUATIONS doit être un entier de 1 à 4294967295 : « $max »" -- $anytime $four 1 "$max"
done

# Budget 2: two points a seed, whatever the seed. The seeds in the order given.
# shellcheck disable=SC2016 # expanded by the inner shell
check "--seeds: a range, in its place among the seeds" 0 "seed 1 1 -1 -1 0 0 1 1 " \
  "anytime: attention : les graines 0 et 1 donnent la même exécution (la glibc prend srandom(0) pour srandom(1)) : leurs courbes comptent deux fois la même" \
  -- sh -c '"$0" "$1" 1 2 --seeds -01..0 --seed 1 | cut -d, -f2 | tr "\n" " "; echo' $anytime $four
for range in 3..2 1..x 1 -2147483649..0 0..4294967296; do
  check "--seeds « $range »" 2 "" "anytime: --seeds attend PREMIÈRE..DERNIÈRE, $(
    [[ $range =~ ^-?[0-9]+\.\.-?[0-9]+$ ]] && echo "de -2147483648 à 4294967295, PREMIÈRE au plus DERNIÈRE" ||
      echo "deux entiers décimaux") : « $range »" -- $anytime $four 1 2 --seeds "$range"
done

# A failed run: the trace's own line, nothing on stdout.
check "missing instance" 1 "" \
  "knapsack-rs-trace: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- $anytime $four 1 10 --instance "$tmp/none"
check "KNAPSACK_RS_TRACE not a program" 1 "" \
  "anytime: KNAPSACK_RS_TRACE n'est pas un programme exécutable : « $tmp/none »" \
  -- env KNAPSACK_RS_TRACE="$tmp/none" $anytime $four 1 10

# Traces that cannot be right: each is refused with what is wrong.
header=evaluation,fitness,profit,weight,feasible
garbled() {
  local name=$1 rows=$2 complaint=$3
  printf '#!/bin/sh\nprintf "%s"\n' "$rows" >"$tmp/garbled"
  chmod +x "$tmp/garbled"
  check "garbled trace: $name" 1 "" \
    "anytime: réponse inattendue de $tmp/garbled (graine « 1 ») : $complaint" \
    -- env KNAPSACK_RS_TRACE="$tmp/garbled" $anytime $four 1 10
}
garbled "another header" 'evaluations,fitness\n1,6\n' "en-tête « evaluations,fitness »"
garbled "no row" "$header\\n" "aucune ligne"
garbled "first row not draw 1" "$header\\n2,6,6,1,1\\n" "évaluation 2 à la ligne 2"
garbled "draws not increasing" "$header\\n1,6,6,1,1\\n3,7,7,1,1\\n3,8,8,1,1\\n" "évaluation 3 à la ligne 4"
garbled "beyond the budget" "$header\\n1,6,6,1,1\\n11,7,7,1,1\\n" "évaluation 11 au-delà du budget"
garbled "no improvement" "$header\\n1,6,6,1,1\\n2,6,6,1,1\\n" "fitness 6 sans amélioration à la ligne 3"
garbled "fitness not a number" "$header\\n1,six,6,1,1\\n" "ligne 2 « 1,six,6,1,1 »"
garbled "feasibility not 0 or 1" "$header\\n1,6,6,1,yes\\n" "ligne 2 « 1,6,6,1,yes »"
printf '#!/bin/sh\nkill -9 $$\n' >"$tmp/killed"
chmod +x "$tmp/killed"
# Its own failures, each one line after its name, in French.
check "no temporary folder" 1 "" "anytime: impossible de créer un dossier temporaire dans « $tmp/none »" \
  -- env TMPDIR="$tmp/none" $anytime $four 1 10
check "stdout full" 1 "" "anytime: impossible d'écrire les courbes sur la sortie standard" \
  -- sh -c 'exec "$@" >/dev/full' sh $anytime $four 1 10

# glibc seeds 0 as 1: the same run twice, said once.
check "seeds 0 and 1" 0 "$($anytime $four 0 10 --seed 1 2>/dev/null)" \
  "anytime: attention : les graines 0 et 1 donnent la même exécution (la glibc prend srandom(0) pour srandom(1)) : leurs courbes comptent deux fois la même" \
  -- $anytime $four 0 10 --seed 1
check "seeds 1 and 4294967296, which is read as 0" 0 "$($anytime $four 1 10 --seed 4294967296 2>/dev/null)" \
  "anytime: attention : les graines 0 et 1 donnent la même exécution (la glibc prend srandom(0) pour srandom(1)) : leurs courbes comptent deux fois la même
knapsack-rs-trace: attention : GRAINE « 4294967296 » est hors limites (-2147483648 à 4294967295) : lu comme 0" \
  -- $anytime $four 1 10 --seed 4294967296
check "killed without a message" 1 "" \
  "anytime: $tmp/killed s'est arrêté avec le statut 137 (graine « 1 »)" \
  -- env KNAPSACK_RS_TRACE="$tmp/killed" $anytime $four 1 10

# Where the trace program is found without KNAPSACK_RS_TRACE: beside the
# script (installed), else the repository's build/, else PATH.
mkdir -p "$tmp/installed" "$tmp/repo/scripts" "$tmp/repo/build" "$tmp/path" "$tmp/alone"
for place in installed repo/build path; do
  printf '#!/bin/sh\nprintf "%s\\n1,%s,0,0,1\\n"\n' "$header" "${#place}" >"$tmp/$place/knapsack-rs-trace"
  chmod +x "$tmp/$place/knapsack-rs-trace"
done
cp $anytime "$tmp/installed/anytime"
cp $anytime "$tmp/repo/scripts/anytime"
cp $anytime "$tmp/alone/anytime"
check "found beside the script" 0 $'evaluations,best_fitness\n1,9' "" \
  -- env -u KNAPSACK_RS_TRACE PATH="$tmp/path:$PATH" "$tmp/installed/anytime" $four 1 1
check "found in the repository's build/" 0 $'evaluations,best_fitness\n1,10' "" \
  -- env -u KNAPSACK_RS_TRACE PATH="$tmp/path:$PATH" "$tmp/repo/scripts/anytime" $four 1 1
check "found on PATH" 0 $'evaluations,best_fitness\n1,4' "" \
  -- env -u KNAPSACK_RS_TRACE PATH="$tmp/path:$PATH" "$tmp/alone/anytime" $four 1 1
check "not found" 1 "" \
  "anytime: knapsack-rs-trace introuvable : construisez-le (cmake --build build) ou donnez son chemin dans KNAPSACK_RS_TRACE" \
  -- env -u KNAPSACK_RS_TRACE PATH=/usr/bin:/bin "$tmp/alone/anytime" $four 1 1

# png_size FILE: "WIDTHxHEIGHT" from the PNG's header, or "" if it is none.
png_size() {
  [[ $(head -c 16 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a0000000d49484452 ]] || return 0
  od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}
# png NAME SIZE ARGUMENT...: the picture drawn, of that size, the CSV the
# same as without it.
png() {
  local name=$1 size=$2 got
  shift 2
  rm -f "$tmp/curve.png"
  $anytime "$@" >"$tmp/without.csv" 2>&1
  if ! $anytime --png "$tmp/curve.png" "$@" >"$tmp/with.csv" 2>"$tmp/err"; then
    fail "PNG: $name" "$(cat "$tmp/err")"
    return
  fi
  got=$(png_size "$tmp/curve.png")
  if [[ $got == "$size" && ! -s $tmp/err ]] && cmp -s "$tmp/with.csv" "$tmp/without.csv"; then
    echo "ok   PNG: $name"
  else
    fail "PNG: $name" "size [$got], want $size; $(cat "$tmp/err")"
  fi
}
if command -v gnuplot >/dev/null; then
  check "PNG, CSV still printed" 0 $'evaluations,best_fitness\n1,6\n2,17\n10,17' "" \
    -- $anytime --png "$tmp/curve.png" $four 1 10
  png "one seed" 1004x768 $four 1 10
  png "one evaluation" 1004x768 $four 1 1
  # Three panels, two by two; the two penalty-factor-0 instances have no
  # best within the capacity.
  png "three instances, median and band" 2067x1535 $hundred 1 1000 --seed 2 --seed 3 \
    --instance examples/similar-100.txt --instance examples/inverse-500.txt
  png "31 seeds: the band, without each seed's line" 1004x768 $four 1 10 --seeds 2..31
  # Every selection scores -1000: no range to show, none feasible or
  # non-negative.
  printf '1\n10\n1\n-100\n' >"$tmp/flat.txt"
  png "a flat negative curve" 1004x768 "$tmp/flat.txt" 1 100 --seed 2
  check "PNG not writable" 1 "" "anytime: impossible d'écrire « $tmp/no/curve.png »" \
    -- $anytime --png "$tmp/no/curve.png" $four 1 10

  # PDF and SVG at the sizes the help gives (8.5 cm wide for one panel, one
  # column of a paper; 17.5 cm for two a row, two columns; 6.5 cm a row),
  # the PNG at 300 dpi of the same; no text of the SVG under 8 pt (its
  # units are points).
  # sizes NAME PNG PDF_MEDIABOX SVG_SIZE ARGUMENT...
  sizes() {
    local name=$1 png_want=$2 pdf_want=$3 svg_want=$4 got
    shift 4
    rm -f "$tmp"/picture.*
    if ! $anytime --png "$tmp/picture.png" --pdf "$tmp/picture.pdf" --svg "$tmp/picture.svg" \
      "$@" >/dev/null 2>"$tmp/err"; then
      fail "sizes: $name" "$(cat "$tmp/err")"
      return
    fi
    got="$(png_size "$tmp/picture.png") $(grep -a -o -m1 'MediaBox \[[^]]*\]' "$tmp/picture.pdf")"
    got+=" $(sed -n 's/^ width="\(.*\)" height="\(.*\)"$/\1x\2/p; s/^ viewBox="\(.*\)"$/\1/p' "$tmp/picture.svg" | paste -sd' ')"
    smallest=$(grep -o 'font-size="[0-9.]*"' "$tmp/picture.svg" | tr -dc '0-9.\n' | sort -n | head -n 1)
    if [[ $got == "$png_want MediaBox [ 0 0 $pdf_want ] $svg_want" ]] && awk -v f="$smallest" 'BEGIN { exit !(f >= 8) }'; then
      echo "ok   sizes: $name ($got, smallest text $smallest pt)"
    else
      fail "sizes: $name" "got [$got], smallest text $smallest pt"
    fi
  }
  sizes "one panel, one column" 1004x768 "240 184" "8.5cmx6.5cm 0 0 241 184" $four 1 10 --seeds 2..5
  sizes "three panels, two columns" 2067x1535 "496 368" "17.5cmx13.0cm 0 0 496 369" $four 1 10 \
    --instance $hundred --instance examples/similar-100.txt

  # The labels in either language; French by default.
  # y_labels SVG: the y axis's tick labels (the numbers set right-aligned).
  y_labels() { grep -A1 'text-anchor="end"' "$1" | sed -n 's/.*<tspan[^>]*>\(-\{0,1\}[0-9.]*\)<\/tspan>.*/\1/p' | paste -sd' '; }
  for lang in "" en fr; do
    $anytime --svg "$tmp/lang.svg" ${lang:+--lang $lang} $four 1 10 --seeds 2..3 >/dev/null
    words=$(grep -o -e 'évaluations' -e 'meilleure fitness trouvée' -e 'médiane de 3 graines' \
      -e 'evaluations' -e 'best fitness found' -e 'median of 3 seeds' "$tmp/lang.svg" | sort -u | paste -sd,)
    case ${lang:-fr} in
      en) want='best fitness found,evaluations,median of 3 seeds' ;;
      fr) want='meilleure fitness trouvée,médiane de 3 graines,évaluations' ;;
    esac
    check "labels, --lang ${lang:-(none)}" 0 "$want" "" -- echo "$words"
  done
  check "--lang of another language" 2 "" "anytime: --lang attend en ou fr : « de »" \
    -- $anytime --lang de $four 1 10
  # A range of 15 to 17: ticks a unit apart, not 15, 15.5, ... printed 15, 16, 16, 16, 17.
  $anytime --svg "$tmp/narrow.svg" $four 2 10 >/dev/null
  check "y ticks of a narrow range, distinct" 0 "15 16 17" "" -- y_labels "$tmp/narrow.svg"
  check "PDF not writable" 1 "" "anytime: impossible d'écrire « $tmp/no/curve.pdf »" \
    -- $anytime --pdf "$tmp/no/curve.pdf" $four 1 10

  # The picture of docs/curves.md, made by its own command (into $tmp). With
  # KNAPSACK_TEST_SHORT (an emulator's build, many times slower), a budget of
  # a million or more becomes 10^5: what is checked is the command and its
  # picture, and the grid of tests/same_outputs_test.sh the runs' exactness.
  command=$(sed -n 's/^\(scripts\/anytime --png docs\/anytime.png .*\)$/\1/p' docs/curves.md)
  [[ -n ${KNAPSACK_TEST_SHORT:-} ]] && command=$(sed -E 's/ [0-9]{7,}( |$)/ 100000\1/g' <<<"$command")
  if [[ -z $command ]]; then
    fail "documented picture" "no 'scripts/anytime --png docs/anytime.png' line in docs/curves.md"
  else
    # shellcheck disable=SC2086 # the command is split as a shell would
    if ${command/docs\/anytime.png/$tmp/doc.png} >/dev/null 2>"$tmp/err" &&
      [[ -n $(png_size "$tmp/doc.png") ]]; then
      echo "ok   documented picture: $(png_size "$tmp/doc.png")"
    else
      fail "documented picture" "$command: $(cat "$tmp/err")"
    fi
  fi
else
  skip "picture cases" "gnuplot is not installed"
fi

finish
