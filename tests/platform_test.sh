#!/usr/bin/env bash
# The check of the generator, through the real binary: with a replacement of
# srandom()/random() preloaded, knapsack-rs must find that the generator is
# not the one its fast engine models, run the plain search, and so print
# exactly the line that the plain search gives calling that random()
# directly (knapsack-plain-search, with the same replacement preloaded).
# Usage: platform_test.sh KNAPSACK_RS PLAIN_SEARCH LIBRARY...
set -u
bin=$(realpath "$1")
plain=$(realpath "$2")
shift 2
# shellcheck source=check.sh
source "$(dirname "$0")/check.sh"
emulate bin plain
# A preloaded library comes before the sanitizers' runtime, which then must
# not insist on being first.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# Short runs on one thread, long ones on several, extreme seeds.
runs=(
  "examples/uncorrelated-100.txt 30 1"
  "examples/uncorrelated-100.txt 3000 4294967295"
  "examples/weakly-200.txt 200000 7"
)
for run in "${runs[@]}"; do
  # shellcheck disable=SC2086
  check "no replacement: $run" 0 "$("$plain" $run)" "" -- "$bin" $run
done
for library in "$@"; do
  name=$(basename "$library" .so)
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086
    want=$(env "$preload=$library" "$plain" $run)
    # shellcheck disable=SC2086
    if [[ $want == "$("$bin" $run)" ]]; then
      # The replacement would not be told from the C library's own here.
      fail "$name: $run" "the replacement gives the C library's line, $want"
      continue
    fi
    # shellcheck disable=SC2086
    check "$name: $run" 0 "$want" "" -- env "$preload=$library" "$bin" $run
  done
done

finish
