#!/usr/bin/env bash
# The usage or help of every program, written to a stdout that cannot take
# it (a full device, a closed descriptor): one line on stderr saying so and
# status 1, where a silent status 0 would tell a script all went well.
# Usage: help_output_test.sh KNAPSACK_RS KNAPSACK_RS_TRACE KNAPSACK_RS_GEN
#          KNAPSACK_RS_CONVERT KNAPSACK_RS_MERGE; run from the repository.
set -u
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
knapsack=$(realpath "$1") trace=$(realpath "$2") gen=$(realpath "$3") convert=$(realpath "$4")
merge=$(realpath "$5")
emulate knapsack trace gen convert merge
full="plus de place sur le périphérique"
closed="descripteur de fichier fermé"
# name: the program's name in messages; then the command line.
while read -r name what command; do
  for out in full closed; do
    if [[ $out == full ]]; then redirect='>/dev/full'; reason=$full; else redirect='>&-'; reason=$closed; fi
    case $name in
      anytime) message="anytime: impossible d'écrire l'aide sur la sortie standard" ;;
      knapsack-rs) message="knapsack-rs: impossible d'écrire l'usage : $reason" ;;
      *) message="$name: impossible d'écrire l'aide : $reason" ;;
    esac
    # shellcheck disable=SC2086 # the command line is split on purpose
    check "$name $what, stdout $out" 1 "" "$message" -- sh -c "exec \"\$@\" $redirect" sh $command
  done
done <<EOF_CASES
knapsack-rs usage $knapsack
knapsack-rs-trace --help $trace --help
knapsack-rs-gen --help $gen --help
knapsack-rs-convert -h $convert -h
knapsack-rs-merge --help $merge --help
anytime --help scripts/anytime --help
EOF_CASES
finish
