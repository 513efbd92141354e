#!/usr/bin/env bash
# The companion tools through their real binaries: exact stdout, stderr and
# exit status for each case, and their output fed to knapsack-rs.
# Usage: tools_test.sh path/to/knapsack-rs-convert path/to/knapsack-rs-gen path/to/knapsack-rs
set -u
convert=$(realpath "$1")
gen=$(realpath "$2")
knapsack=$(realpath "$3")
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
emulate convert gen knapsack
data=tests/data/convert
four=$(cat examples/four-items.txt)

convert_usage="usage : knapsack-rs-convert [--instance NOM] FORMAT FICHIER, FORMAT parmi kp, items, pairs, csv, FICHIER - pour l'entrée standard"
gen_usage="usage : knapsack-rs-gen CLASSE N R GRAINE [FRACTION], CLASSE parmi uncorrelated, weakly, strongly, inverse, almost, subset, similar"
overflow="sortir des entiers signés de 32 bits : un calcul du score en 32 bits déborderait sur cette instance (knapsack-rs calcule en 64 bits)"
unpenalised="facteur de pénalité 0 (aucun objet de poids positif n'a un profit au moins égal à son poids) : le poids au-delà de la capacité n'est pas pénalisé, la meilleure fitness peut venir d'une sélection trop lourde et dépasser tout ce qui tient dans la capacité"
subset_sum="facteur de pénalité 1 et chaque profit égal à son poids : toute sélection vaut min(poids, capacité), la meilleure fitness est la capacité dès qu'un tirage l'atteint ou la dépasse, qu'une sélection la remplisse exactement ou non"

# loads NAME FILE: knapsack-rs reads the file and prints a result line.
loads() {
  local result
  if result=$("$knapsack" "$2" 100 1 2>&1) && [[ $result =~ ^100\ -?[0-9] ]]; then
    echo "ok   $1 loads in knapsack-rs"
  else
    fail "$1 loads in knapsack-rs" "$result"
  fi
}

## knapsack-rs-convert

# The four fixtures hold the four-item example, each in its own layout.
for format in kp items pairs csv; do
  check "convert $format" 0 "$four" "" -- "$convert" $format "$data/$format.txt"
  "$convert" $format "$data/$format.txt" >"$tmp/$format.out" 2>&1
  loads "converted $format" "$tmp/$format.out"
done
# The fixture's second block, after the one that is read by default.
check "csv: --instance before FORMAT" 0 $'1\n3\n2\n5' "" \
  -- "$convert" --instance one-item csv "$data/csv.txt"
check "csv: --instance after FILE" 0 $'1\n3\n2\n5' "" \
  -- "$convert" csv "$data/csv.txt" --instance one-item
check "standard input" 0 "$four" "" -- sh -c '"$0" pairs - <"$1"' "$convert" "$data/pairs.txt"
printf '\r\n4\t10 \r\n\r\n10 5\r\n 7  2\r\n3 4\r\n\n8 6\r\n\r\n' >"$tmp/crlf"
check "CRLF, blank lines, tabs" 0 "$four" "" -- "$convert" pairs "$tmp/crlf"
sed 's/$/\r/' "$data/csv.txt" >"$tmp/crlf.csv"
check "csv with CRLF" 0 $'1\n3\n2\n5' "" -- "$convert" csv "$tmp/crlf.csv" --instance one-item
printf '0\n7\n' >"$tmp/zero"
check "no items: empty middle lines" 0 $'0\n\n\n7' "" -- "$convert" kp "$tmp/zero"
printf '2 0\n2147483647 -2147483648\n-5 +3\n' >"$tmp/bounds"
check "32-bit bounds and signs" 0 $'2\n2147483647 -5\n-2147483648 3\n0' \
  "knapsack-rs-convert: attention : $tmp/bounds: $unpenalised" -- "$convert" pairs "$tmp/bounds"

# bad NAME FORMAT CONTENT MESSAGE [ARGUMENT...]: the content (printf %b) in
# a file f fails with "knapsack-rs-convert: f" followed by MESSAGE.
f=$tmp/in.txt
bad() {
  local name=$1 format=$2 content=$3 message=$4
  shift 4
  printf '%b' "$content" >"$f"
  check "$name" 1 "" "knapsack-rs-convert: $f$message" -- "$convert" "$format" "$f" "$@"
}
not_decimal="n'est pas un entier décimal"
range="est hors limites (-2147483648 à 2147483647)"
bad "decimal point" kp '2\n10\n3.5 5\n1 1\n' ":3: le profit de l'objet 0 $not_decimal : « 3.5 »"
bad "hexadecimal" kp '1\n10\n0x10 5\n' ":3: le profit de l'objet 0 $not_decimal : « 0x10 »"
bad "letters after digits" kp '1\n10\n5 10abc\n' ":3: le poids de l'objet 0 $not_decimal : « 10abc »"
bad "byte-order mark" kp '\xEF\xBB\xBF1\n10\n5 1\n' \
  ":1: le nombre d'objets $not_decimal : « \\xEF\\xBB\\xBF1 »"
bad "capacity above 32 bits" kp '1\n2147483648\n5 1\n' ":2: la capacité $range : « 2147483648 »"
bad "weight below 32 bits" kp '1\n10\n5 -2147483649\n' ":3: le poids de l'objet 0 $range : « -2147483649 »"
bad "negative count" kp '-1\n10\n' \
  ":1: le nombre d'objets est hors limites (0 à 2147483647) : « -1 »"
bad "missing weight" kp '2\n10\n5 1\n7\n' ":4: il manque le poids de l'objet 1"
bad "third column" kp '1\n10\n5 1 9\n' ":3: texte en trop après le poids de l'objet 0 : « 9 »"
bad "count and capacity on one line" kp '1 10\n5 1\n' \
  ":1: texte en trop après le nombre d'objets : « 10 »"
bad "line after the last item" kp '1\n10\n5 1\n\n6 2\n' \
  ":5: texte en trop après le poids de l'objet 0 : « 6 2 »"
bad "file ends early" kp '3\n10\n5 1\n6 2\n' \
  ":4: fin du fichier avant le profit de l'objet 2 (le fichier annonce 3 objets)"
bad "empty file" kp '' ": fin du fichier avant le nombre d'objets"
bad "items: bad id" items '1\nx 5 1\n10\n' ":2: le numéro de l'objet 0 $not_decimal : « x »"
bad "items: no capacity" items '1\n1 5 1\n' ":2: fin du fichier avant la capacité"
bad "items: after the capacity" items '1\n1 5 1\n10\n11\n' \
  ":4: texte en trop après la capacité : « 11 »"
bad "pairs: no capacity" pairs '1\n5 1\n' ":1: il manque la capacité"
csv_head='a\nn 1\nc 5\nz 3\ntime 0.00\n'
bad "csv: x neither 0 nor 1" csv "${csv_head}1,3,2,2\n-----\n" \
  ":6: le choix x de l'objet 0 est hors limites (0 à 1) : « 2 »"
bad "csv: missing x" csv "${csv_head}1,3,2\n-----\n" ":6: il manque le choix x de l'objet 0"
bad "csv: empty field" csv "${csv_head}1,3, ,1\n-----\n" ":6: il manque le poids de l'objet 0"
bad "csv: fifth field" csv "${csv_head}1,3,2,1,9\n-----\n" \
  ":6: texte en trop après le choix x de l'objet 0 : « ,9 »"
bad "csv: items not numbered in turn" csv 'a\nn 2\nc 5\nz 3\ntime 0\n1,3,2,1\n3,1,1,0\n-----\n' \
  ":7: le numéro de l'objet 1 devrait être 2 (les objets se suivent à partir de 1) : « 3 »"
bad "csv: fewer items than n" csv 'a\nn 2\nc 5\nz 3\ntime 0\n1,3,2,1\n-----\n' \
  ":7: « ----- » avant la fin des objets : le bloc en annonce 2, il en a 1"
bad "csv: more items than n" csv "${csv_head}1,3,2,1\n2,1,1,0\n-----\n" \
  ":7: ligne « ----- » attendue après le dernier objet annoncé : « 2,1,1,0 »"
bad "csv: no separator" csv "${csv_head}1,3,2,1\n" ":6: fin du fichier avant la ligne « ----- »"
bad "csv: lines out of order" csv 'a\nn 1\nz 3\nc 5\n' \
  ":3: « c » attendu en tête de ligne pour la capacité : « z 3 »"
bad "csv: time not decimal" csv 'a\nn 1\nc 5\nz 3\ntime 1e-3\n' \
  ":5: la durée time n'est pas un nombre décimal : « 1e-3 »"
bad "csv: no block" csv '\n\n' ": aucune instance dans le fichier"
# A block before the one asked for is skipped by its shape, so one that
# lacks its "-----" is reported, not taken with the next for a longer one.
bad "csv: skipped block unfinished" csv 'a\nn 1\n' ":2: fin du fichier avant la capacité" --instance b
bad "csv: skipped block without its separator" csv \
  'a\nn 1\nc 5\nz 3\ntime 0\n1,3,2,1\nb\nn 1\nc 5\nz 3\ntime 0\n1,3,2,1\n-----\n' \
  ":7: ligne « ----- » attendue après le dernier objet annoncé : « b »" --instance b
bad "csv: skipped block shorter than its n" csv 'a\nn 2\nc 5\nz 3\ntime 0\n1,3,2,1\n-----\n' \
  ":7: « ----- » avant la fin des objets : le bloc en annonce 2, il en a 1" --instance b
check "csv: no block of that name" 1 "" \
  "knapsack-rs-convert: $data/csv.txt: aucune instance nommée « x » (le fichier en a 2, de « four-items » à « one-item »)" \
  -- "$convert" csv "$data/csv.txt" --instance x
bad "csv: the only block has another name" csv "${csv_head}1,3,2,1\n-----\n" \
  ": aucune instance nommée « b » (le fichier n'en a qu'une, « a »)" --instance b
check "csv: --instance without its blanks" 0 $'1\n3\n2\n5' "" \
  -- "$convert" csv "$data/csv.txt" --instance ' one-item '

check "standard input named in messages" 1 "" \
  "knapsack-rs-convert: (entrée standard):1: le nombre d'objets $not_decimal : « x »" \
  -- sh -c 'echo x | "$0" kp -' "$convert"
check "missing file" 1 "" \
  "knapsack-rs-convert: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- "$convert" kp "$tmp/none"
check "directory" 1 "" "knapsack-rs-convert: $tmp: impossible de lire le fichier : c'est un dossier" \
  -- "$convert" kp "$tmp"
check "endless line" 1 "" "knapsack-rs-convert: /dev/zero:1: ligne trop longue (plus de 65536 octets)" \
  -- timeout 5 "$convert" kp /dev/zero
check "convert: full disk" 1 "" \
  "knapsack-rs-convert: impossible d'écrire l'instance : plus de place sur le périphérique" \
  -- sh -c '"$0" kp "$1" >/dev/full' "$convert" "$data/kp.txt"

# Sums beyond 32 bits: a warning, the file still written.
printf '2 10\n2000000000 1\n2000000000 1\n' >"$f"
check "warning: profits" 0 $'2\n2000000000 2000000000\n1 1\n10' \
  "knapsack-rs-convert: attention : $f: le total des profits peut $overflow" -- "$convert" pairs "$f"
printf '2 0\n1 2000000000\n1 2000000000\n' >"$f"
check "warning: weights and excess, then no penalty" 0 $'2\n1 1\n2000000000 2000000000\n0' \
  "knapsack-rs-convert: attention : $f: le total des poids et l'excès de poids sur la capacité peuvent $overflow
knapsack-rs-convert: attention : $f: $unpenalised" -- "$convert" pairs "$f"
printf '1 -2147483648\n1 1\n' >"$f"
check "warning: excess over a negative capacity, then subset sum" 0 $'1\n1\n1\n-2147483648' \
  "knapsack-rs-convert: attention : $f: l'excès de poids sur la capacité peut $overflow
knapsack-rs-convert: attention : $f: $subset_sum" -- "$convert" pairs "$f"

# A penalty that lets overweight selections win: the instance still
# written, the warning after it. Only the last profit or weight changes
# between the cases; nothing is said when no selection can be overweight.
penalty_case() {
  local name=$1 pairs=$2 warning=$3
  printf '%b' "$pairs" >"$f"
  "$convert" pairs "$f" >"$tmp/want" 2>/dev/null
  check "convert penalty: $name" 0 "$(cat "$tmp/want")" "${warning:+knapsack-rs-convert: attention : $f: $warning}" \
    -- "$convert" pairs "$f"
}
penalty_case "every profit below its weight" '2 5\n1 2\n9 10\n' "$unpenalised"
penalty_case "one profit equal to its weight" '2 5\n1 2\n10 10\n' ""
penalty_case "negative profit and weights skipped" '2 0\n7 0\n-4 1\n' "$unpenalised"
penalty_case "every profit equal to its weight" '2 5\n2 2\n10 10\n' "$subset_sum"
penalty_case "factor 1, a profit above its weight" '2 5\n2 2\n11 10\n' ""
penalty_case "factor 0, every item fits" '2 12\n1 2\n9 10\n' ""
penalty_case "subset sum, every item fits" '2 12\n2 2\n10 10\n' ""

# Command-line mistakes: status 2, one line, nothing opened.
usage_case() {
  local name=$1 reason=$2
  shift 2
  check "$name" 2 "" "knapsack-rs-convert: $reason ; $convert_usage" -- "$convert" "$@"
}
usage_case "convert: no arguments" "2 arguments attendus, 0 donné"
usage_case "convert: one argument" "2 arguments attendus, 1 donné" kp
usage_case "convert: three arguments" "2 arguments attendus, 3 donnés" kp a b
usage_case "unknown format" "format inconnu : « xml »" xml "$tmp/none"
usage_case "--instance outside csv" "--instance ne vaut que pour le format csv" \
  kp "$tmp/none" --instance a
usage_case "--instance without a name" "--instance sans nom d'instance" csv "$tmp/none" --instance
usage_case "--instance twice" "--instance donné deux fois" --instance a --instance b csv x
usage_case "--instance of an empty name" "--instance sans nom d'instance" csv x --instance ' '
usage_case "unknown option" "option inconnue : « --verbose »" --verbose kp x
check "convert --help" 0 "$convert_usage" "" -- "$convert" --help

## knapsack-rs-gen

check "gen: the README example" 0 $'5\n20 36 49 34 51\n66 91 62 46 21\n143' "" \
  -- "$gen" uncorrelated 5 100 1
check "gen: no items" 0 $'0\n\n\n0' "" -- "$gen" strongly 0 100 1

# Each class against its definition (R = 1000: R/10 = 100, R/500 = 2), over
# 300 items: bounds, the profit-weight relation, and enough distinct values
# to show that the drawn side varies.
for class in uncorrelated weakly strongly inverse almost subset similar; do
  "$gen" $class 300 1000 7 >"$tmp/$class" 2>/dev/null || fail "gen $class" "exits with $?"
  verdict=$(awk -v class=$class '
    NR == 1 { n = $1 }
    NR == 2 { for (i = 1; i <= NF; i++) p[i] = $i; np = NF }
    NR == 3 { for (i = 1; i <= NF; i++) w[i] = $i; nw = NF }
    NR == 4 { c = $1 }
    END {
      if (NR != 4 || n != 300 || np != 300 || nw != 300) { print "layout"; exit }
      for (i = 1; i <= n; i++) {
        ok = 1
        if (class == "uncorrelated") ok = w[i] >= 1 && w[i] <= 1000 && p[i] >= 1 && p[i] <= 1000
        if (class == "weakly") ok = w[i] >= 1 && w[i] <= 1000 && p[i] >= (w[i] > 101 ? w[i] - 100 : 1) && p[i] <= w[i] + 100
        if (class == "strongly") ok = w[i] >= 1 && w[i] <= 1000 && p[i] == w[i] + 100
        if (class == "inverse") ok = p[i] >= 1 && p[i] <= 1000 && w[i] == p[i] + 100
        if (class == "almost") ok = w[i] >= 1 && w[i] <= 1000 && p[i] >= w[i] + 98 && p[i] <= w[i] + 102
        if (class == "subset") ok = w[i] >= 1 && w[i] <= 1000 && p[i] == w[i]
        if (class == "similar") ok = w[i] >= 100000 && w[i] <= 100100 && p[i] >= 1 && p[i] <= 1000
        if (!ok) { print "item " i - 1 ": profit " p[i] ", weight " w[i]; exit }
        total += w[i]
        v = class == "inverse" ? p[i] : w[i]
        if (!(v in seen)) { seen[v] = 1; distinct++ }
      }
      if (distinct < 50) { print "only " distinct " distinct values"; exit }
      if (c != int(total / 2)) { print "capacity " c ", total weight " total; exit }
      print "ok"
    }' "$tmp/$class")
  if [[ $verdict == ok ]]; then echo "ok   gen $class"; else fail "gen $class" "$verdict"; fi
  loads "gen $class" "$tmp/$class"
done

# The capacity is the exact fraction of the total weight, rounded down.
total=$(awk 'NR == 3 { for (i = 1; i <= NF; i++) t += $i; print t }' "$tmp/uncorrelated")
for fraction in 0:0 1:100 0.29:29 .999:99.9; do
  got=$("$gen" uncorrelated 300 1000 7 "${fraction%%:*}" | tail -n 1)
  want=$(awk -v t="$total" -v pct="${fraction#*:}" 'BEGIN { print int(t * pct * 10 / 1000) }')
  if [[ $got == "$want" ]]; then echo "ok   gen capacity fraction ${fraction%%:*}"; else
    fail "gen capacity fraction ${fraction%%:*}" "got $got, want $want (total weight $total)"
  fi
done
cmp -s <("$gen" uncorrelated 50 1000 1) <("$gen" uncorrelated 50 1000 2) &&
  fail "gen: seeds differ" "seeds 1 and 2 give the same instance"
check "gen: largest seed" 0 $'1\n10\n7\n3' "" -- "$gen" uncorrelated 1 10 18446744073709551615

# Values and capacity must fit in 32 bits: R + R/10 = 2^31 - 1 exactly fits.
"$gen" strongly 3 1952257861 1 >/dev/null 2>&1 || fail "gen: largest R of strongly" "fails"
check "gen: R too large for the class" 1 "" \
  "knapsack-rs-gen: R = 1952257862 est trop grand pour la classe strongly : une valeur pourrait atteindre 2147483648, au-delà de 2147483647" \
  -- "$gen" strongly 3 1952257862 1
check "gen: capacity beyond 32 bits" 1 "" \
  "knapsack-rs-gen: la capacité serait 3421025098 (fraction d'un total des poids de 3421025098), au-delà de 2147483647 : réduire N, R ou la fraction" \
  -- "$gen" uncorrelated 3 2147483647 1 1
check "gen: warning on the total weight, then no penalty" 0 "" \
  "knapsack-rs-gen: attention : le total des poids peut $overflow
knapsack-rs-gen: attention : $unpenalised" -- sh -c '"$0" similar 30000 1 1 0.5 >/dev/null' "$gen"

# The penalty warnings by class: inverse and similar have every profit below
# its weight, subset every profit equal to it, and so do weakly, strongly,
# almost and inverse with R < 10 (R/10 = 0). With FRACTION 1 nothing can be
# overweight and nothing is said.
while read -r class range fraction warning; do
  case $warning in
    0) want="knapsack-rs-gen: attention : $unpenalised" ;;
    1) want="knapsack-rs-gen: attention : $subset_sum" ;;
    *) want="" ;;
  esac
  "$gen" $class 200 $range 5 $fraction 2>/dev/null >"$tmp/want"
  check "gen penalty: $class R=$range $fraction" 0 "$(cat "$tmp/want")" "$want" \
    -- "$gen" $class 200 $range 5 $fraction
done <<'CASES'
uncorrelated 1000 0.5 -
weakly 1000 0.5 -
strongly 1000 0.5 -
inverse 1000 0.5 0
almost 1000 0.5 -
subset 1000 0.5 1
similar 1 0.5 0
weakly 9 0.5 1
strongly 9 0.5 1
inverse 9 0.5 1
almost 9 0.5 1
strongly 10 0.5 -
inverse 10 0.5 0
inverse 1000 1 -
subset 1000 1 -
CASES
check "gen: full disk" 1 "" \
  "knapsack-rs-gen: impossible d'écrire l'instance : plus de place sur le périphérique" \
  -- sh -c '"$0" uncorrelated 5 100 1 >/dev/full' "$gen"

gen_usage_case() {
  local name=$1 reason=$2
  shift 2
  check "$name" 2 "" "knapsack-rs-gen: $reason ; $gen_usage" -- "$gen" "$@"
}
gen_usage_case "gen: no arguments" "4 ou 5 arguments attendus, 0 donné"
check "gen -h" 0 "$gen_usage" "" -- "$gen" -h
gen_usage_case "gen: six arguments" "4 ou 5 arguments attendus, 6 donnés" subset 1 1 1 0.5 x
gen_usage_case "unknown class" "classe inconnue : « random »" random 10 100 1
n_range="N doit être un entier décimal de 0 à 2147483647"
gen_usage_case "N not a number" "$n_range : « ten »" subset ten 100 1
gen_usage_case "N of 2^31" "$n_range : « 2147483648 »" subset 2147483648 100 1
gen_usage_case "R of 0" "R doit être un entier décimal de 1 à 2147483647 : « 0 »" subset 10 0 1
seed_range="GRAINE doit être un entier décimal de 0 à 18446744073709551615"
gen_usage_case "negative seed" "$seed_range : « -1 »" subset 10 100 -1
gen_usage_case "seed of 2^64" "$seed_range : « 18446744073709551616 »" subset 10 100 18446744073709551616
fraction_range="FRACTION doit être un nombre décimal de 0 à 1, avec au plus 9 décimales"
gen_usage_case "fraction above 1" "$fraction_range : « 1.5 »" subset 10 100 1 1.5
gen_usage_case "fraction with a comma" "$fraction_range : « 0,5 »" subset 10 100 1 0,5
gen_usage_case "fraction not a number" "$fraction_range : « abc »" subset 10 100 1 abc

# Every example listed with its command in examples/README.md is what the
# command makes, byte for byte; one the generator warns about says so in its
# entry ("penalty factor 0" or "penalty factor 1").
examples=0
while read -r name args; do
  examples=$((examples + 1))
  # shellcheck disable=SC2086 # the arguments are split as a shell would
  if cmp -s <("$gen" $args 2>"$tmp/warning") "examples/$name"; then echo "ok   example $name regenerates"; else
    fail "example $name regenerates" "differs from: knapsack-rs-gen $args"
  fi
  factor=$(sed -n 's/^.*attention : facteur de pénalité \([01]\) .*$/\1/p' "$tmp/warning")
  if [[ -n $factor ]]; then
    entry=$(awk -v name="$name" '
      index($0, "- `" name "`") == 1 { inside = 1; print; next }
      inside && (/^- / || /^$/) { exit }
      inside { print }' examples/README.md | tr '\n' ' ')
    if [[ ${entry,,} == *"penalty factor $factor"* ]]; then echo "ok   example $name: its entry gives the factor"; else
      fail "example $name: its entry gives the factor" "the generator warns of factor $factor: $entry"
    fi
  fi
  loads "example $name" "examples/$name"
done < <(sed -n 's/^.*`knapsack-rs-gen \([^`>]*[^ `>]\) *> *\([A-Za-z0-9.-]*\)`.*$/\2 \1/p' examples/README.md)
((examples >= 3)) || fail "generated examples" "only $examples found in examples/README.md"

finish
