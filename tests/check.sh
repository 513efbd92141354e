# shellcheck shell=bash
# Sourced by the command-line test scripts: check runs a command and compares
# its exit status, stdout and stderr byte for byte with the expected ones.
# Provides $tmp (removed at exit), check, expect, fail, skip and finish.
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
