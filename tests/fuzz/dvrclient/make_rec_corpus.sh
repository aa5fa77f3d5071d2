#!/usr/bin/env bash
# Seeds of the recording-file fuzz targets, made with the fixture generator:
# .dmd files (sound, cut, looping), a self-playing image and whole folders.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
gen="python3 $here/../../fixtures/dvrdb/dvrdb_gen.py"
reopen=$here/../corpus/fuzz_dvrclient_dmd_reopen
check=$here/../corpus/fuzz_dvrclient_db6_check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$reopen" "$check"
$gen script --cameras 2 --fps 2 --seconds 2 --events 3 > "$work/s.json"
$gen dmd "$work/s.json" "$work/good.dmd"
$gen damage cut "$work/good.dmd" "$work/cut.dmd"
$gen damage daycycle "$work/good.dmd" "$work/cycle.dmd"
$gen damage eventloop "$work/good.dmd" "$work/loop.dmd"
for f in good cut cycle loop; do
  { printf '\x00'; cat "$work/$f.dmd"; } > "$reopen/$f"
done
{ printf '\x02'; head -c 1000 /dev/zero; cat "$work/good.dmd"; } > "$reopen/player"
printf '\x01\x00\x64\x6d\x64\x00\x05\x00\x00' > "$reopen/db5_header"
$gen folder "$work/f" '{"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 1]}], "events": 2}'
for damage in none wrongtotals; do
  d0=$work/f/00000001/000.dmd
  d1=$work/f/00000001/001.dmd
  [ $damage = none ] || $gen damage $damage "$d1" "$d1"
  python3 - "$work/f/data.db6" "$d0" "$d1" "$check/folder_$damage" <<'PY'
import struct, sys
parts = [open(p, 'rb').read() for p in sys.argv[1:4]]
pad = [p + bytes(-len(p) % 4) for p in parts[:2]]
open(sys.argv[4], 'wb').write(struct.pack('>HH', len(pad[0]) // 4, len(pad[1]) // 4) + pad[0] + pad[1] + parts[2])
PY
done
