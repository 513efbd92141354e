#!/usr/bin/env bash
# The installed package: installs BUILD_DIR into a temporary prefix, checks
# the installed tree, then builds examples/custom-search against that copy
# alone and runs it. Usage: install_test.sh BUILD_DIR [CMAKE_ARG...]; the
# CMake arguments go to the example's configuration. Run from the repository.
set -u
build=$(realpath "$1")
shift
# shellcheck source=tests/check.sh
source "$(dirname "$0")/check.sh"
prefix=$tmp/prefix
four=examples/four-items.txt

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL cmake --install"
  exit 1
fi

# installed_tree NAME PREFIX_DIR: the programs and the curve script, their
# compressed manual pages, the copyright and changelog, the public headers
# (those of base/, core/ and run/, and cli/Arguments.h), the library, the
# package configuration; and none of the engine's internals: Engine.h,
# LaneScan.h, and no header of a vector kernel.
installed_tree() {
  local name=$1 root=$2 file config_dir
  local wanted=(bin/knapsack-rs bin/knapsack-rs-convert bin/knapsack-rs-gen bin/knapsack-rs-trace
    bin/knapsack-rs-merge bin/knapsack-rs-anytime
    share/doc/knapsack-rs/copyright share/doc/knapsack-rs/changelog.gz)
  for page in man/*.1; do wanted+=("share/man/man1/${page#man/}.gz"); done
  for header in src/base/*.h src/core/*.h src/run/*.h src/cli/Arguments.h; do
    [[ -f $header ]] && wanted+=("include/knapsack-rs/${header#src/}")
  done
  config_dir=$(cd "$root" && echo lib*/cmake/knapsack-rs)
  wanted+=("${config_dir%/cmake/knapsack-rs}/libknapsack.a")
  wanted+=("$config_dir/knapsack-rsConfig.cmake" "$config_dir/knapsack-rsConfigVersion.cmake")
  local missing=() internal=()
  for file in "${wanted[@]}"; do [[ -f $root/$file ]] || missing+=("$file"); done
  for header in src/engine/Engine.h src/engine/LaneScan.h src/engine/X86Intrinsics.h \
    $(grep -l 'gnu::target' src/*/*.h); do
    [[ -e $root/include/knapsack-rs/${header#src/} ]] && internal+=("${header#src/}")
  done
  if ((${#missing[@]})); then
    fail "$name" "missing ${missing[*]}"
  elif ((${#internal[@]})); then
    fail "$name" "installs the engine's internal ${internal[*]}"
  else
    echo "ok   $name"
  fi
}
installed_tree "installed tree" "$prefix"

# make install: DESTDIR and PREFIX honoured, the programs stripped.
dest=$tmp/dest
# (A make running the tests passes its variables down: none of them here.)
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make install BUILD="$build" CMAKE_FLAGS= \
  DESTDIR="$dest" PREFIX=/opt/knapsack-rs >"$tmp/make-install.log" 2>&1; then
  cat "$tmp/make-install.log"
  fail "make install" "failed"
else
  installed_tree "make install with DESTDIR and PREFIX" "$dest/opt/knapsack-rs"
  for program in "$dest"/opt/knapsack-rs/bin/knapsack-rs{,-convert,-gen,-trace}; do
    if readelf -S "$program" | grep -q -e '\.symtab' -e '\.comment'; then
      fail "make install strips $program" "$(readelf -S "$program" | grep -e symtab -e comment)"
    fi
  done
fi

# Users of the package must not inherit this project's -Werror or
# sanitizers, nor depend on its source tree.
config_dir=$(cd "$prefix" && echo lib*/cmake/knapsack-rs)
targets=$(cat "$prefix/$config_dir"/knapsack-rsTargets*.cmake 2>/dev/null)
for word in Werror sanitize knapsack_options "$(realpath .)"; do
  if [[ $targets == *"$word"* ]]; then fail "exported target" "mentions $word"; fi
done

# A cross build's programs, installed, run under the emulator where they are.
emulate_in_place "$prefix"/bin/knapsack-rs{,-convert,-gen,-trace}
check "installed knapsack-rs" 0 "10 17" "" -- "$prefix/bin/knapsack-rs" $four 10 1
check "installed knapsack-rs-convert" 0 "10 17" "" -- sh -c \
  '"$0/knapsack-rs-convert" kp "$1" >"$2" && "$0/knapsack-rs" "$2" 10 1' \
  "$prefix/bin" tests/data/convert/kp.txt "$tmp/converted.txt"
check "installed knapsack-rs-gen" 0 $'5\n20 36 49 34 51\n66 91 62 46 21\n143' "" \
  -- "$prefix/bin/knapsack-rs-gen" uncorrelated 5 100 1
check "installed knapsack-rs-trace" 0 $'evaluation,fitness,profit,weight,feasible\n1,6,21,15,0\n2,17,17,7,1' "" \
  -- "$prefix/bin/knapsack-rs-trace" $four 10 1
# The curve script, installed as a program run from PATH, runs the trace
# program installed beside it.
check "installed knapsack-rs-anytime" 0 $'evaluations,best_fitness\n1,6\n2,17\n10,17' "" \
  -- env -u KNAPSACK_RS_TRACE PATH="$prefix/bin:/usr/bin:/bin" knapsack-rs-anytime $four 1 10

example=$tmp/custom-search
# A cross build's toolchain looks for packages under the target's root
# alone: the prefix is one more.
((${#emulator[@]})) && set -- "$@" -DCMAKE_FIND_ROOT_PATH="$prefix"
if ! { cmake -S examples/custom-search -B "$example" -DCMAKE_PREFIX_PATH="$prefix" "$@" &&
  cmake --build "$example"; } >"$tmp/example.log" 2>&1; then
  cat "$tmp/example.log"
  echo "FAIL building examples/custom-search against the installed copy"
  exit 1
fi
echo "ok   custom-search built against the installed copy"

# Every installed header compiles alone, through the package as a user's
# project sees it: no header needs one that is not installed.
headers=$tmp/headers
mkdir -p "$headers"
{
  echo 'cmake_minimum_required(VERSION 3.20)'
  echo 'project(each-header LANGUAGES CXX)'
  echo 'find_package(knapsack-rs REQUIRED)'
  echo 'add_library(each-header OBJECT)'
  echo 'target_link_libraries(each-header PRIVATE knapsack-rs::knapsack)'
} >"$headers/CMakeLists.txt"
count=0
while IFS= read -r header; do
  count=$((count + 1))
  printf '#include "%s"\n' "$header" >"$headers/header$count.cpp"
  echo "target_sources(each-header PRIVATE header$count.cpp)" >>"$headers/CMakeLists.txt"
done < <(cd "$prefix/include/knapsack-rs" && find . -name '*.h' | sed 's|^\./||' | sort)
# (Not under clang-tidy: the example is what it checks.)
header_args=()
for arg in "$@"; do [[ $arg == -DCMAKE_CXX_CLANG_TIDY=* ]] || header_args+=("$arg"); done
if ! { cmake -S "$headers" -B "$headers/build" -DCMAKE_PREFIX_PATH="$prefix" "${header_args[@]}" &&
  cmake --build "$headers/build"; } >"$tmp/headers.log" 2>&1; then
  cat "$tmp/headers.log"
  fail "each installed header compiles alone" "see above"
else
  echo "ok   each of the $count installed headers compiles alone"
fi
bin=$example/custom-search
emulate bin

# Every local optimum of the four-item instance scores 17 (items 0 and 1, or
# 0, 1 and 2), so every seed climbs to it, well within 100 evaluations.
for seed in $(seq 1 20); do
  line=$("$bin" $four 100 "$seed")
  if ! [[ $line =~ ^([0-9]+)\ 17$ ]] || ((BASH_REMATCH[1] > 100)); then
    fail "climbs to 17, seed $seed" "got [$line]"
  fi
done
echo "ok   climbs to 17 from seeds 1 to 20"

# One evaluation is the first draw, the same as knapsack-rs's.
for seed in 1 2 3; do
  check "first draw as knapsack-rs, seed $seed" 0 "$("$prefix/bin/knapsack-rs" $four 1 "$seed")" "" \
    -- "$bin" $four 1 "$seed"
done
# Seed 1 needs 11 evaluations to reach its local optimum.
check "budget stops the climb" 0 "3 15" "" -- "$bin" $four 3 1
check "missing file" 1 "" \
  "custom-search: $tmp/none: impossible d'ouvrir le fichier : aucun fichier ou dossier de ce nom" \
  -- "$bin" "$tmp/none" 10 1
check "usage" 1 "" "custom-search: usage : custom-search INSTANCE ÉVALUATIONS GRAINE" -- "$bin" $four 10
check "warns about its arguments" 0 "1 6" \
  "custom-search: attention : ÉVALUATIONS « 1e3 » n'est pas un entier décimal : lu comme 1, soit 1 évaluation" \
  -- "$bin" $four 1e3 1

finish
