#!/usr/bin/env bash
# Every ```console block of the documentation, run as the transcript it is:
# a line starting with "$ " is a bash command, the lines after it (up to the
# next "$ " line or the closing fence) are its expected stdout and stderr
# together, byte for byte. The blocks of one file run in order in one shell
# (so a file written or a directory entered by one command serves the next),
# in a scratch copy of the repository whose build/ is BUILD_DIR and whose
# HOME is its own, so that examples may write files freely. Under
# KNAPSACK_EMULATOR, build/ runs the programs under the emulator.
# Usage: docs_test.sh BUILD_DIR [FILE.md...]; run from the repository root.
# Without files: README.md and docs/*.md, and each of docs/*.md must be
# linked from README.md.
set -u
build=$(realpath "$1")
shift
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
if ! (($#)); then
  set -- README.md docs/*.md
  # The README is the way in: every page of docs/ must be linked from it.
  for page in docs/*.md; do
    grep -q "]($page" README.md || fail "README.md" "does not link $page"
  done
fi

# A copy of the sources: everything but .git and build directories.
sources=$tmp/sources
mkdir "$sources"
for entry in * .[!.]*; do
  [[ -e $entry && $entry != .git ]] || continue
  [[ -d $entry && (-f $entry/CMakeCache.txt || $(realpath "$entry") == "$build") ]] && continue
  cp -R "$entry" "$sources/"
done
# A project of the examples built in place has its own cache, which would
# point at the original tree.
find "$sources" -name CMakeCache.txt -printf '%h\0' | xargs -0r rm -rf

build_view=$(emulated_build "$build")
blocks=0
run=0
for doc in "$@"; do
  run=$((run + 1))
  dir=$tmp/run$run
  cp -R "$sources" "$dir"
  ln -s "$build_view" "$dir/build"
  mkdir "$dir/home"

  # Split the file into commands (cmd.N), their lines (line.N) and the
  # expected output (want.N).
  count=0
  inside=false
  number=0
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if ! $inside; then
      if [[ $line =~ ^\`\`\`console[[:space:]]*$ ]]; then
        inside=true
        blocks=$((blocks + 1))
      fi
      continue
    fi
    if [[ $line =~ ^\`\`\` ]]; then
      inside=false
    elif [[ $line == '$ '* ]]; then
      count=$((count + 1))
      printf '%s\n' "${line#\$ }" >"$dir/cmd.$count"
      echo "$number" >"$dir/line.$count"
      : >"$dir/want.$count"
    elif ((count)); then
      printf '%s\n' "$line" >>"$dir/want.$count"
    else
      fail "$doc:$number" "output before the first \$ line of a console block"
    fi
  done <"$doc"
  $inside && fail "$doc" "a console block is not closed"
  ((count)) || continue

  # One shell for the whole file: each command's output goes to its own file.
  {
    echo 'cd "$1" || exit 1'
    for ((i = 1; i <= count; i++)); do
      echo "eval \"\$(<\"\$1/cmd.$i\")\" </dev/null >\"\$1/got.$i\" 2>&1"
    done
  } >"$tmp/driver$run.sh"
  env -u KNAPSACK_RS HOME="$dir/home" LC_ALL=C.UTF-8 \
    timeout 300 bash "$tmp/driver$run.sh" "$dir" >"$tmp/driver$run.log" 2>&1

  for ((i = 1; i <= count; i++)); do
    where="$doc:$(<"$dir/line.$i")"
    if [[ ! -f $dir/got.$i ]]; then
      fail "$where" "not run (the commands before it ended the shell): $(<"$dir/cmd.$i")"
    elif ! cmp -s "$dir/got.$i" "$dir/want.$i"; then
      fail "$where" "\$ $(<"$dir/cmd.$i")"
      diff -u --label expected --label got "$dir/want.$i" "$dir/got.$i" | sed 's/^/  /'
    else
      echo "ok   $where"
    fi
  done
done
((blocks)) || fail "console blocks" "none found in $*"
finish
