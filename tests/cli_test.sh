#!/usr/bin/env bash
# Command-line tests through the real binary: exact stdout, stderr and exit
# status for each case. Usage: cli_test.sh path/to/knapsack-rs
set -u
bin=$(realpath "$1")
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate bin
four=examples/four-items.txt

usage=$'3 arguments attendus : \nnom du fichier de l\'instance de problème de sac à dos, nombre d\'évaluation et la graine du générateur de nombres pseudo-aléatoires'

# A FIFO that nobody writes to: opening it would hang, so the usage cases
# prove that they open nothing.
mkfifo "$tmp/fifo"
check "no arguments" 0 "$usage" "" -- timeout 5 "$bin"
check "one argument" 0 "$usage" "" -- timeout 5 "$bin" "$tmp/fifo"
check "two arguments" 0 "$usage" "" -- timeout 5 "$bin" "$tmp/fifo" 10
check "four arguments" 0 "$usage" "" -- timeout 5 "$bin" "$tmp/fifo" 10 1 x
check "five arguments" 0 "$usage" "" -- timeout 5 "$bin" a b c d e
# A FIFO whose writer closes at once reads as an empty file, without hanging.
mkfifo "$tmp/closed"
timeout 5 sh -c ': >"$0"' "$tmp/closed" &
check "FIFO closed at once" 1 "" "knapsack-rs: $tmp/closed: fin du fichier avant le nombre d'objets" \
  -- timeout 5 "$bin" "$tmp/closed" 10 1
wait

check "four-item example" 0 "10 17" "" -- "$bin" $four 10 1
check "hundred-item example" 0 "10000 33165" "" -- "$bin" examples/uncorrelated-100.txt 10000 1
check "budget 0 is one evaluation" 0 "1 6" "" -- "$bin" $four 0 1

# EVALUATIONS and SEED are read as atoi reads them, modulo 2^32; a text that
# is not a plain decimal integer from -2^31 to 2^32 - 1 runs all the same,
# after one warning line saying how it was read.
warn="knapsack-rs: attention :"
not_decimal="n'est pas un entier décimal : lu comme"
out_of_range="est hors limites (-2147483648 à 4294967295) : lu comme"
readings=(
  # evaluations | seed | read as (evaluations seed) | stderr
  "abc|1|0 1|$warn ÉVALUATIONS « abc » $not_decimal 0, soit 1 évaluation"
  "12xyz|1|12 1|$warn ÉVALUATIONS « 12xyz » $not_decimal 12, soit 12 évaluations"
  "1e6|1|1 1|$warn ÉVALUATIONS « 1e6 » $not_decimal 1, soit 1 évaluation"
  "4294967296|1|0 1|$warn ÉVALUATIONS « 4294967296 » $out_of_range 0, soit 1 évaluation"
  "4294967298|1|2 1|$warn ÉVALUATIONS « 4294967298 » $out_of_range 2, soit 2 évaluations"
  "50|abc|50 0|$warn GRAINE « abc » $not_decimal 0"
  "50|-2147483649|50 2147483647|$warn GRAINE « -2147483649 » $out_of_range 2147483647"
  "50|99999999999999999999999999|50 4294967295|$warn GRAINE « 999999999999999999999999… » $out_of_range 4294967295"
  "50|2 |50 2|$warn GRAINE « 2  » $not_decimal 2"
  "1.5|0x10|1 0|$warn ÉVALUATIONS « 1.5 » $not_decimal 1, soit 1 évaluation\n$warn GRAINE « 0x10 » $not_decimal 0"
  # Plain: blanks and a sign before the digits, the ends of the range.
  "  +50|4294967295|50 4294967295|"
  "50|-1|50 4294967295|"
  "50|-2147483648|50 2147483648|"
  "007|-0|7 0|"
)
for reading in "${readings[@]}"; do
  IFS='|' read -r evaluations seed read_as err <<<"$reading"
  err=${err//\\n/$'\n'}
  check "EVALUATIONS [$evaluations] SEED [$seed]" 0 "$("$bin" $four $read_as)" "$err" \
    -- "$bin" $four "$evaluations" "$seed"
done
check "exponent form" 0 "10 1.5e+06" "" -- "$bin" <(echo "1 1500000 1 5") 10 3

# Failures: no result line, one line on stderr, status 1.
check "missing file" 1 "" \
  "knapsack-rs: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- "$bin" "$tmp/none" 10 1
check "directory" 1 "" "knapsack-rs: $tmp: impossible de lire le fichier : c'est un dossier" \
  -- "$bin" "$tmp" 10 1
: >"$tmp/empty"
check "empty file" 1 "" "knapsack-rs: $tmp/empty: fin du fichier avant le nombre d'objets" \
  -- "$bin" "$tmp/empty" 10 1
printf '2\n1 2\n3.5 4\n10\n' >"$tmp/decimal"
check "decimal weight" 1 "" \
  "knapsack-rs: $tmp/decimal:3: le poids de l'objet 0 n'est pas un entier décimal : « 3.5 »" \
  -- "$bin" "$tmp/decimal" 10 1
printf '2000000000 1 2 3\n' >"$tmp/claims"
check "claimed count beyond the file" 1 "" \
  "knapsack-rs: $tmp/claims: fin du fichier avant le profit de l'objet 3 (le fichier annonce 2000000000 objets)" \
  -- "$bin" "$tmp/claims" 10 1
printf '%s ' -1 5 3 1 >"$tmp/negative"
check "negative count" 1 "" \
  "knapsack-rs: $tmp/negative:1: le nombre d'objets est hors limites (0 à 2147483647) : « -1 »" \
  -- "$bin" "$tmp/negative" 10 1
printf '1 5\0\0003 10' >"$tmp/nul"
check "NUL bytes" 1 "" \
  "knapsack-rs: $tmp/nul:1: le profit de l'objet 0 n'est pas un entier décimal : « 5\\x00\\x003 »" \
  -- "$bin" "$tmp/nul" 10 1

# The edges of 32 bits load; one past them fails with the range.
range="hors limites (-2147483648 à 2147483647)"
edges=(
  # instance | stdout | stderr after the file name
  "2 2147483647 -2147483648 2147483647 -2147483648 0|100 0|"
  "1 0 -2147483648 -2147483648|100 0|"
  "1 1 2147483647 2147483647|100 1|"
  "1 2147483648 1 1||:1: le profit de l'objet 0 est $range : « 2147483648 »"
  "1 1 -2147483649 1||:1: le poids de l'objet 0 est $range : « -2147483649 »"
  "1 1 1 -2147483649||:1: la capacité est $range : « -2147483649 »"
)
for edge in "${edges[@]}"; do
  IFS='|' read -r contents out err <<<"$edge"
  echo "$contents" >"$tmp/edge"
  if [[ -n $err ]]; then
    check "edge $contents" 1 "" "knapsack-rs: $tmp/edge$err" -- "$bin" "$tmp/edge" 100 1
  else
    check "edge $contents" 0 "$out" "" -- "$bin" "$tmp/edge" 100 1
  fi
done

# Root reads every file, so the permission case runs as nobody when it can.
printf '1 5 3 10\n' >"$tmp/secret"
chmod 000 "$tmp/secret"
chmod 755 "$tmp"
as_user=()
if [[ $(id -u) == 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
if [[ $(id -u) != 0 ]] || "${as_user[@]}" "$bin" >/dev/null 2>&1; then
  check "no read permission" 1 "" \
    "knapsack-rs: $tmp/secret: impossible d'ouvrir le fichier : permission refusée" \
    -- "${as_user[@]}" "$bin" "$tmp/secret" 10 1
else
  skip "no read permission" "cannot run the binary as another user"
fi

check "endless token" 1 "" \
  "knapsack-rs: /dev/zero:1: le nombre d'objets n'est pas un entier décimal : « $(printf '\\x00%.0s' {1..24})… »" \
  -- timeout 5 "$bin" /dev/zero 10 1

check "read error" 1 "" "knapsack-rs: /proc/self/mem: erreur de lecture du fichier" \
  -- "$bin" /proc/self/mem 10 1
check "control bytes in the file name" 1 "" \
  "knapsack-rs: $tmp/new\\x0Aline: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- "$bin" "$tmp/new"$'\n'"line" 10 1

check "full disk" 1 "" "knapsack-rs: impossible d'écrire le résultat : plus de place sur le périphérique" \
  -- sh -c '"$0" "$1" 10 1 >/dev/full' "$bin" $four
check "closed stdout" 1 "" "knapsack-rs: impossible d'écrire le résultat : descripteur de fichier fermé" \
  -- sh -c '"$0" "$1" 10 1 >&-' "$bin" $four

# 10000 items, for runs long enough to use threads, be watched or stopped.
awk 'BEGIN { n = 10000; print n
  for (i = 0; i < n; i++) printf "%d ", i % 997 + 1; print ""
  for (i = 0; i < n; i++) printf "%d ", i * 7 % 991 + 1; print ""
  print 2500000 }' >"$tmp/wide"

# Under a cap on address space (not with the sanitizers, which reserve
# terabytes of it): a huge claimed count fails at the end of the file, an
# instance too large for memory fails with a message, never an abort, and a
# run that cannot start its threads runs on those it has.
cap=$((16 * 1024 * 1024))
capped=()
if prlimit --as=$cap "$bin" >/dev/null 2>&1; then
  capped=(prlimit --as=$cap)
  check "claimed count, memory capped" 1 "" \
    "knapsack-rs: $tmp/claims: fin du fichier avant le profit de l'objet 3 (le fichier annonce 2000000000 objets)" \
    -- timeout 10 "${capped[@]}" "$bin" "$tmp/claims" 10 1
  { echo 2000000; yes 1 | head -n 4000000; echo 5; } >"$tmp/large"
  check "out of memory" 1 "" "knapsack-rs: mémoire insuffisante" \
    -- prlimit --as=$cap "$bin" "$tmp/large" 10 1
  # Too little address space for every thread's stack: the threads that
  # could be started do the work, and the line is the same.
  check "threads refused, memory capped" 0 "$("$bin" examples/uncorrelated-100.txt 1000000 1)" "" \
    -- prlimit --as=$cap "$bin" examples/uncorrelated-100.txt 1000000 1
  # Caps just above what two or three threads' stacks take: the threads
  # start, then some cannot get memory; they leave their blocks to the
  # others, down to the calling thread alone, and the line is the same.
  stack=$((8 * 1024 * 1024))
  want=$("$bin" "$tmp/wide" 20000 1)
  refused=()
  for base in $((2 * stack)) $((3 * stack)); do
    for extra in $(seq 0 32768 1015808); do
      got=$(prlimit --as=$((base + extra)) --stack=$stack "$bin" "$tmp/wide" 20000 1 2>&1)
      [[ $got == "$want" ]] || refused+=("$((base + extra)): $got")
    done
  done
  if ((${#refused[@]})); then
    fail "threads out of memory, memory capped" "${refused[*]}"
  else
    echo "ok   threads out of memory, memory capped"
  fi
else
  skip "memory-capped cases" \
    "$(emulated_because "the emulator itself needs more address space than the cap" ||
      echo "the binary does not start under a cap")"
fi

# A 100 MB line of digits: the reader stops at the first digits that settle
# the failure, so it fails at once, with a cut message and, capped when the
# binary allows it, within 16 MB.
{ printf '1 5 3 '; head -c 100000000 /dev/zero | tr '\0' 7; echo; } >"$tmp/digits"
check "100 MB of digits" 1 "" \
  "knapsack-rs: $tmp/digits:1: la capacité est $range : « 777777777777777777777777… »" \
  -- timeout 10 "${capped[@]}" "$bin" "$tmp/digits" 10 1
rm -f "$tmp/digits"

# On a terminal: script(1) runs the program with a pseudo-terminal as stdout
# and stderr. A short run shows nothing more than the result line; a run of a
# few seconds shows its progress on the terminal, then erases it before the
# result line. Its budget is measured on this machine, which other tests may
# be loading at that moment: a run that then went too fast for the line to be
# due is measured again from its own speed. Only a run that lasted 3 s, where
# the line is due by any projection, is judged.
check "terminal, short run" 0 $'10 17\r' "" -- script -qec "'$bin' $four 10 1" /dev/null
# The budget that would last about 4 s at the speed of $1 evaluations in $2
# nanoseconds (counted in milliseconds: 2^32 times 4e9 would overflow).
four_seconds() {
  local ms=$(($2 / 1000000))
  local budget=$(($1 * 4000 / (ms > 0 ? ms : 1)))
  echo $((budget > 4294967295 ? 4294967295 : budget < 1000000 ? 1000000 : budget))
}
start=$(date +%s%N)
"$bin" "$tmp/wide" 1000000 1 >/dev/null
budget=$(four_seconds 1000000 $(($(date +%s%N) - start)))
erase=$'\r\e[K'
for _ in 1 2 3; do
  start=$(date +%s%N)
  shown=$(script -qec "stty cols 200; '$bin' '$tmp/wide' $budget 1" /dev/null)
  elapsed=$(($(date +%s%N) - start))
  [[ $shown == $'\r'[0-9]*"/$budget ("*", meilleur "* ]] && break
  ((elapsed >= 3000000000)) && break
  budget=$(four_seconds "$budget" "$elapsed")
done
if [[ $shown != $'\r'[0-9]*"/$budget ("*", meilleur "* ]]; then
  fail "terminal, long run" "no progress line in $((elapsed / 1000000)) ms: $(cat -A <<<"$shown")"
elif ! [[ ${shown##*"$erase"} =~ ^$budget\ [-+.e0-9]+$'\r'$ ]]; then
  fail "terminal, long run" "result not alone on an erased line: $(cat -A <<<"$shown")"
else
  echo "ok   terminal, long run"
fi

# Same arguments, same line.
first=$("$bin" examples/uncorrelated-100.txt 2000 77)
check "repeatable" 0 "$first" "" -- "$bin" examples/uncorrelated-100.txt 2000 77

# Memcheck on a result through each path of the engine and on failures:
# no invalid access, no use of an uninitialised value, no leak. Status 99
# marks valgrind's errors apart from the program's own status 1.
if ((${#emulator[@]})); then
  skip "valgrind cases" "$(emulated_because "valgrind runs the host's code, not the emulated program's")"
elif ! command -v valgrind >/dev/null; then
  skip "valgrind cases" "valgrind is not installed"
elif ldd "$bin" 2>/dev/null | grep -q libasan; then
  skip "valgrind cases" "the binary is built with AddressSanitizer"
else
  memcheck=(valgrind -q --error-exitcode=99 --leak-check=full)
  check "memcheck: usage" 0 "$usage" "" -- "${memcheck[@]}" "$bin"
  check "memcheck: hundred items" 0 "10000 33165" "" \
    -- "${memcheck[@]}" "$bin" examples/uncorrelated-100.txt 10000 1
  check "memcheck: empty instance" 0 "5 0" "" -- "${memcheck[@]}" "$bin" <(echo "0 7") 5 1
  check "memcheck: missing file" 1 "" \
    "knapsack-rs: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
    -- "${memcheck[@]}" "$bin" "$tmp/none" 10 1
  check "memcheck: decimal weight" 1 "" \
    "knapsack-rs: $tmp/decimal:3: le poids de l'objet 0 n'est pas un entier décimal : « 3.5 »" \
    -- "${memcheck[@]}" "$bin" "$tmp/decimal" 10 1
  check "memcheck: full disk" 1 "" \
    "knapsack-rs: impossible d'écrire le résultat : plus de place sur le périphérique" \
    -- sh -c '"$@" >/dev/full' memcheck "${memcheck[@]}" "$bin" $four 10 1
fi

finish
