#!/usr/bin/env bash
# Runs one test program in a clean environment: its own home and XDG
# folders (removed afterwards), a fixed time zone, the offscreen Qt platform
# and the sanitizer settings of the project.
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvtest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export ORV_TEST_SCRATCH="$scratch"
# Its own temporary folder too: the program's single-instance segment is
# keyed by a file there, so test commands running side by side on one
# machine do not meet in it.
mkdir -p "$scratch/tmp"
export TMPDIR="$scratch/tmp"
export TZ="${ORV_TEST_TZ:-Europe/Berlin}"
# "midday": a fixed zone west of UTC whose clock reads 12:xx now, for tests
# whose recordings lie in the morning of the current day and must be past.
# (West: the program's road has been seen to fail in the first hour of a
# day that UTC has not reached yet.)
if [ "$TZ" = midday ]; then
  hour=$(date -u +%H)
  TZ="ORV+$(( (10#$hour + 12) % 24 ))"
fi
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
# Listing the cases (test discovery) runs no test: no leak scan at its exit.
leaks=1
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && leaks=0
done
# Sanitizer stacks with function names: clang 14's own symbolizer (llvm-14).
symbolizer=${ORV_SYMBOLIZER:-/usr/lib/llvm-14/bin/llvm-symbolizer}
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$symbolizer}"
  export UBSAN_SYMBOLIZER_PATH="${UBSAN_SYMBOLIZER_PATH:-$symbolizer}"
  export LSAN_SYMBOLIZER_PATH="${LSAN_SYMBOLIZER_PATH:-$symbolizer}"
  export TSAN_SYMBOLIZER_PATH="${TSAN_SYMBOLIZER_PATH:-$symbolizer}"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=$leaks:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$here/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"
"$@"
