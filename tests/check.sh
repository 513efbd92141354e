# shellcheck shell=bash
# Sourced by the command-line test scripts: check runs a command and compares
# its exit status, stdout and stderr byte for byte with the expected ones.
# Provides $tmp (removed at exit), check, expect, fail, skip and finish,
# and emulate for programs built for another processor.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
skipped=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
# Each non-empty expected text is compared with its stream, final newline
# included; an empty one demands an empty stream.
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got_status=$?
  expect "$out" >"$tmp/want_out"
  expect "$err" >"$tmp/want_err"
  if [[ $got_status != "$status" ]] || ! cmp -s "$tmp/out" "$tmp/want_out" ||
    ! cmp -s "$tmp/err" "$tmp/want_err"; then
    echo "FAIL $name: $*"
    echo "  status: got $got_status, want $status"
    echo "  stdout: got [$(cat -A "$tmp/out")], want [$(cat -A "$tmp/want_out")]"
    echo "  stderr: got [$(cat -A "$tmp/err")], want [$(cat -A "$tmp/want_err")]"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A failed condition that check cannot express: fail NAME DETAIL.
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

# Cases that cannot run here: skip WHAT WHY. The script then ends with
# status 77, which CTest reports as skipped (SKIP_RETURN_CODE), unless a
# case failed.
skip() {
  echo "skip $1: $2"
  skipped=$((skipped + 1))
}

# KNAPSACK_EMULATOR, when set, is the command (words separated by blanks)
# put before every program of the build, e.g. "qemu-aarch64 -L
# /usr/aarch64-linux-gnu" for a cross build; CTest sets it from the build's
# emulator. emulate VAR... replaces each program path held in a variable by
# a script of the same name that runs it under the emulator, so that every
# way a test starts a program (timeout, prlimit, script, sh -c) goes
# through it.
read -ra emulator <<<"${KNAPSACK_EMULATOR:-}"
# emulator_script PROGRAM SCRIPT: writes SCRIPT, which runs PROGRAM under
# the emulator with its own arguments.
emulator_script() {
  printf '#!/usr/bin/env bash\nexec %s %s "$@"\n' "${emulator[*]@Q}" "${1@Q}" >"$2"
  chmod +x "$2"
}
emulate() {
  ((${#emulator[@]})) || return 0
  mkdir -p "$tmp/emulated"
  local var path wrapper
  for var in "$@"; do
    path=${!var}
    wrapper=$tmp/emulated/${path##*/}
    emulator_script "$path" "$wrapper"
    printf -v "$var" '%s' "$wrapper"
  done
}
# emulate_in_place FILE...: the same for programs that must stay where they
# are (an installed tree, where one program runs another beside it): each
# moves into .target/ beside itself and a script takes its place.
emulate_in_place() {
  ((${#emulator[@]})) || return 0
  local file target
  for file in "$@"; do
    target=$(dirname "$file")/.target/$(basename "$file")
    mkdir -p "$(dirname "$target")"
    mv "$file" "$target"
    emulator_script "$target" "$file"
  done
}
# emulated_build DIR: DIR itself natively; under the emulator, a directory
# of $tmp that holds a link to each entry of DIR but its programs, which are
# run under the emulator.
emulated_build() {
  local dir=$1
  if ! ((${#emulator[@]})); then
    echo "$dir"
    return
  fi
  local view=$tmp/emulated-build entry
  mkdir -p "$view"
  for entry in "$dir"/* "$dir"/.[!.]*; do
    [[ -e $entry ]] || continue
    if [[ -f $entry && -x $entry && $(head -c 4 "$entry" | od -An -c | tr -d ' ') == 177ELF ]]; then
      emulator_script "$entry" "$view/${entry##*/}"
    else
      ln -s "$entry" "$view/${entry##*/}"
    fi
  done
  echo "$view"
}
# A library for the programs to preload: env "$preload=LIBRARY" PROGRAM. The
# emulator and the scripts around it are the host's, whose loader would
# refuse a library of the target, so under qemu the library goes to the
# emulated program's environment alone.
preload=LD_PRELOAD
[[ ${emulator[0]:-} == *qemu-* ]] && preload=QEMU_SET_ENV=LD_PRELOAD
# Why a case cannot run under the emulator, or nothing natively.
emulated_because() {
  ((${#emulator[@]})) && echo "$1 (emulator: ${emulator[*]})"
}

# The text followed by a newline, or nothing for an empty text.
expect() { [[ -z $1 ]] || printf '%s\n' "$1"; }

finish() {
  if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
  fi
  if ((skipped > 0)); then
    echo "the other cases passed; $skipped group(s) of cases skipped"
    exit 77
  fi
  echo "all cases passed"
}
