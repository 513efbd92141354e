#!/usr/bin/env bash
# The library's layers point one way: a header or source of src/ includes
# only from its own layer or the layers below it.
#   0 base/     text, errors, numbers
#   1 core/     the solution, evaluators, searches, the instance
#   2 engine/ trace/ ioh/ layouts/ generator/   what the front ends share
#   3 run/      one run or many, fast or plain, on the engine's threads
#   4 cli/      what the programs' command lines share
#   5 main.cpp, tools/, python/   the front ends
# Usage: layers_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: layers_test.sh SOURCE_DIR}
cd "$source_dir" || exit 1

layer_of() {
  case $1 in
    base/*) echo 0 ;;
    core/*) echo 1 ;;
    engine/* | trace/* | ioh/* | layouts/* | generator/*) echo 2 ;;
    run/*) echo 3 ;;
    cli/*) echo 4 ;;
    */*) echo none ;;
    *) echo 5 ;;
  esac
}

failures=0
while IFS= read -r file; do
  from=${file#src/}
  from_layer=$(layer_of "$from")
  if [[ $from_layer == none ]]; then
    echo "FAIL $file is in a folder of no layer: name it in $0"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r included; do
    to_layer=$(layer_of "$included")
    if [[ $to_layer == none ]]; then
      echo "FAIL $file includes $included, in a folder of no layer"
      failures=$((failures + 1))
    elif ((to_layer > from_layer)); then
      echo "FAIL $file includes $included, a layer above its own"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

if ((failures > 0)); then
  echo "$failures includes out of their layers"
  exit 1
fi
echo "ok   every include of src/ points down or within its layer"
