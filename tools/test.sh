#!/usr/bin/env bash
# Builds and runs the whole test suite: the unit and integration tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz target for a
# bounded number of inputs.
#   tools/test.sh           everything
#   tools/test.sh --tsan    the threaded areas under ThreadSanitizer instead
#   ORV_TEST_FILTER=regex   only the CTest cases matching regex
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# Line tables only (-g1): sanitizer and debugger traces keep file, line and
# function, and the build is a good deal faster on small CI machines.

bash tools/install-deps.sh
# The sanitizers name the frames of their reports with clang's symbolizer;
# without it a leak or an overflow shows only addresses.
export ORV_SYMBOLIZER=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ ! -x "$ORV_SYMBOLIZER" ]; then
  echo "$ORV_SYMBOLIZER is missing (Debian package llvm-14)" >&2
  exit 1
fi
export ASAN_SYMBOLIZER_PATH=$ORV_SYMBOLIZER UBSAN_SYMBOLIZER_PATH=$ORV_SYMBOLIZER
export LSAN_SYMBOLIZER_PATH=$ORV_SYMBOLIZER TSAN_SYMBOLIZER_PATH=$ORV_SYMBOLIZER

if [ "${1:-}" = "--tsan" ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_BUILD_TESTS=ON -DORV_TSAN=ON \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
  cmake --build build-tsan -j "$jobs"
  ctest --test-dir build-tsan -L threads -j "$jobs" --output-on-failure
  exit 0
fi

# One build for everything: the test programs, the fuzz targets (clang,
# libFuzzer) and the benchmarks share the sanitised libraries. The
# benchmarks are built, not run (bench_all, with the rest): one that no
# longer links fails the run. The fuzz targets run first, so CTest's summary
# is the last word.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_BUILD_TESTS=ON -DORV_SANITIZE=ON \
      -DORV_FUZZ=ON -DORV_BUILD_BENCH=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
cmake --build build-asan -j "$jobs"
runs=${ORV_FUZZ_RUNS:-10000}
seconds=${ORV_FUZZ_SECONDS:-20}
# One target a core, each bounded by inputs and seconds (most reach their
# inputs in a few seconds; the slow ones stop at the time, which keeps the
# step short on a two-core machine). A target that fails prints its log's
# tail and keeps its folder with the crashing input.
fuzz_one() {
  local name=$1 corpus=$2 work
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  # No allocation stacks while fuzzing: recording them took most of the
  # time of the allocation-heavy targets. A crash's input is kept, and its
  # replay in CTest below reports with full stacks.
  if (cd "$work" && ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}" \
        "$root/build-asan/bin/$name" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=10 -print_final_stats=0 "$work" 2>"$work/log"); then
    rm -rf "$work"
    return 0
  fi
  tail -50 "$work/log"
  echo "fuzz target $name failed; reproducer in $work"
  return 1
}
if [ -f build-asan/fuzz_targets.txt ]; then
  fuzz_out=$(mktemp -d)
  fuzz_start=$SECONDS
  running=0
  while IFS='=' read -r name corpus; do
    [ -n "$name" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    echo "fuzz: $name ($runs inputs or $seconds s)"
    { fuzz_one "$name" "$corpus" </dev/null >"$fuzz_out/$name.out" 2>&1 || touch "$fuzz_out/$name.failed"; } &
    running=$((running + 1))
  done < build-asan/fuzz_targets.txt
  wait
  failed=0
  for mark in "$fuzz_out"/*.failed; do
    [ -e "$mark" ] || continue
    cat "${mark%.failed}.out"
    failed=1
  done
  rm -rf "$fuzz_out"
  echo "fuzz step: $((SECONDS - fuzz_start)) s on $jobs cores"
  [ "$failed" -eq 0 ] || exit 1
fi

# Two cases a core: many cases spend much of their time waiting on a peer,
# a timer or a child process. A case that fails is run once more before it
# counts as failed, so one starved moment on a loaded machine does not fail
# the run; both tries show, and the cases that passed only on their second
# try are listed at the end: each is a race or a fixed wait to find.
args=(--test-dir build-asan -j "$((jobs * 2))" --output-on-failure --no-tests=error --repeat until-pass:2)
[ -n "${ORV_TEST_FILTER:-}" ] && args+=(-R "$ORV_TEST_FILTER")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
ctest "${args[@]}" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
flaky=$(awk '
  /Test +#[0-9]+: / {
    name = $0
    sub(/.*Test +#[0-9]+: /, "", name)
    sub(/  # .*/, "", name)
    sub(/ \.+.*/, "", name)
    if ($0 ~ /\*\*\*/) failed[name] = 1
    else if ($0 ~ / Passed /) passed[name] = 1
  }
  END { for (n in failed) if (n in passed) print n }' "$log" | sort)
if [ -n "$flaky" ]; then
  echo
  echo "Passed only on the second try:"
  echo "$flaky" | sed 's/^/  /'
fi
exit "$rc"
