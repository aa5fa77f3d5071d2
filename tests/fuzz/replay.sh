#!/usr/bin/env bash
# Replays inputs through a libFuzzer target, each file once, as replay_main
# does in builds without libFuzzer: TARGET CORPUS [MORE...]. CORPUS is the
# seed corpus, which must hold an input (a replay of nothing tests nothing);
# the later folders (the regression inputs) may be absent.
set -u
target=$1
shift
inputs() {
  [ -e "$1" ] && find "$1" -type f ! -name README -print0 | sort -z
}
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(inputs "${1:-}")
if [ ${#files[@]} -eq 0 ]; then
  echo "no seed input in ${1:-(none)}" >&2
  exit 1
fi
shift
for place in "$@"; do
  while IFS= read -r -d '' f; do files+=("$f"); done < <(inputs "$place")
done
# The empty input too: it is the smallest edge case.
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
files+=("$empty")
# Given only files, libFuzzer runs each once and mutates nothing.
"$target" "${files[@]}"
