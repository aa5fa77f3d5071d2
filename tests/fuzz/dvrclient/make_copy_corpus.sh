#!/usr/bin/env bash
# Seeds of fuzz_dvrclient_backup_copy: a DVR's answers to a frame-file copy
# laid out as the DVR simulator gives them (its clock text, the 0x0500 and
# 0x0503 day list, the file transfer's open, blocks and close), around a
# .dmd slot file of the fixture generator; their zero runs packed as the
# target takes them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
gen="python3 $here/../../fixtures/dvrdb/dvrdb_gen.py"
out=$here/../corpus/fuzz_dvrclient_backup_copy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
$gen script --cameras 1 --fps 1 --seconds 1 --events 1 > "$work/s.json"
$gen dmd "$work/s.json" "$work/slot.dmd"
python3 - "$work/slot.dmd" "$out" <<'PY'
import struct, sys
dmd = open(sys.argv[1], 'rb').read()
out = sys.argv[2]

def frame(cmd, body):
    return struct.pack('>HHI', 0x5AA5, cmd, len(body)) + body

def clock(text):
    return frame(0x0131, text.encode() + b'\0')

def day_list(days):
    pages = frame(0x0500, struct.pack('>ii', 0, len(days)))
    body = struct.pack('>ii', 0, len(days))
    for (y, m, d, i) in days:
        body += struct.pack('>iiiii', y, m, d, 0, i)
    return pages + frame(0x0503, body)

def fetch(data):
    r = frame(0x0200, ('success size:%d' % len(data)).encode() + b'\0')
    for at in range(0, len(data), 32768):
        r += frame(0x0202, data[at:at + 32768])
    return r + frame(0x0202, b'') + frame(0x0201, b'success\0')

def refused():
    return frame(0x0200, b'failed\0')

def seed(name, head, answers):
    open('%s/%s' % (out, name), 'wb').write(bytes(head) + answers)

# One listed day (id 5), slot 0: the clock is past it, the list is read
# again, the file is on disk 0.
seed('one_slot', [1, 0, 1, 0, 5],
     clock('2030/01/01 00:00:00') + day_list([(2026, 12, 19, 5)]) + fetch(dmd))
# The file on disk 2 (disks 0 and 1 refuse), two slots, the second missing.
seed('third_disk', [1, 0, 2, 0, 5],
     clock('2030/01/01 00:00:00') + day_list([(2026, 12, 19, 5)]) + refused() + refused() + fetch(dmd))
# The clock before the slot's end: asked again after the pause.
seed('clock_early', [1, 3, 1, 0, 5],
     clock('2026/12/19 00:20:00') + clock('2026/12/19 00:45:00') + day_list([(2026, 12, 19, 5)]) + fetch(dmd))
# Two days of one date listed (the older needs no clock), copied twice: the
# second copy compares the DVR's slot 0 with its own (the first copy skips
# the file frames before the clock's answer) and resumes after it.
seed('resume', [6, 0, 2, 0, 4, 0, 5],
     fetch(dmd) + clock('2030/01/01 00:00:00') + day_list([(2026, 12, 19, 4), (2026, 12, 19, 5)]) + fetch(dmd))
PY
python3 "$here/pack_zero_runs.py" "$out"/*
