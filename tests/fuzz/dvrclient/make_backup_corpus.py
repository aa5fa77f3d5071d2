#!/usr/bin/env python3
"""Seeds of fuzz_dvrclient_backup_records: the download records the DVR
simulator serves in the backup tests (a day, frames of two cameras, events,
the end), in both framings, for the AVI and the program handling."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..', '..')
OUT = os.path.join(ROOT, 'tests', 'fuzz', 'corpus', 'fuzz_dvrclient_backup_records')


def units():
    d = open(os.path.join(ROOT, 'tests', 'fixtures', 'rtp', 'h264_640x360.h264'), 'rb').read()
    starts, i = [], d.find(b'\x00\x00\x01\x09')
    while i >= 0:
        starts.append(i - 1 if i > 0 and d[i - 1] == 0 else i)
        i = d.find(b'\x00\x00\x01\x09', i + 4)
    starts.append(len(d))
    return [d[starts[k]:starts[k + 1]] for k in range(len(starts) - 1)]


def be_records(aus):
    info = [5] + [k * 1000 for k in range(60)] + [640] + [0] * 7 + [360] + [0] * 7 + [1, 0, 0, 8000]
    recs = [struct.pack('>5I', 1, 2026, 1, 1, 1) + struct.pack('>81I', *info)]
    for i in range(4):
        for ch in (0, 2):
            head = struct.pack('>I8B', 2, ch, i, int(i == 0), 0, 4, 0, 0, 1)
            recs.append(head + struct.pack('>5I', 0x10, 0x20, 36000, 0, len(aus[i])) + aus[i])
    desc = struct.pack('>4B2H8B', 1, 0, 0, 1, 640, 360, 5, 0, 0, 5, 1, 0, 0, 0)
    recs.append(struct.pack('>I', 5) + desc + struct.pack('>5I', 1, 2, 3, 36001, 0) +
                struct.pack('>I', len(aus[0])) + aus[0])
    recs.append(struct.pack('>II', 3, 2) + b''.join(struct.pack('>4BIII', 5, 10, 0, 0, 3, 0, (9 + k) << 24 | 200)
                                                   for k in range(2)))
    recs.append(struct.pack('>II', 4, 0))
    return recs


def le_records(aus):
    recs = [struct.pack('<5I', 1, 2026, 1, 1, 1)]
    for i in range(4):
        pic = aus[i]
        head = bytes([len(pic) & 0xFF, len(pic) >> 8 & 0xFF, len(pic) >> 16 & 0xF]) + bytes(61)
        rec = struct.pack('<I', 2) + bytes([0, i, int(i == 0), 1, 1]) + bytes(11)
        recs.append(rec + struct.pack('<3I', 36000, 0, 64 + len(pic)) + head + pic)
    recs.append(struct.pack('<II', 3, 1) + struct.pack('<4BIII', 5, 10, 0, 0, 3, 0, 0))
    recs.append(struct.pack('<II', 4, 1))
    return recs


def seed(flag, recs):
    return bytes([flag]) + b''.join(struct.pack('<H', len(r)) + r for r in recs)


def main():
    os.makedirs(OUT, exist_ok=True)
    aus = units()
    for flag in range(4):
        recs = le_records(aus) if flag & 1 else be_records(aus)
        open(os.path.join(OUT, 'seed_%d' % flag), 'wb').write(seed(flag, recs))
    # Hostile: L past the record, a cut day record, events past the record.
    bad = be_records(aus)[:2]
    bad[1] = bad[1][:32] + b'\xff\xff'
    bad.append(struct.pack('>II', 3, 1000))
    bad.append(struct.pack('>I', 1))
    open(os.path.join(OUT, 'seed_hostile'), 'wb').write(seed(2, bad))
    return 0


if __name__ == '__main__':
    sys.exit(main())
