#!/usr/bin/env python3
"""Seeds of fuzz_dvrclient_search_replies: the search replies the DVR
simulator (tests/sim/dvr/sim_search.py) gives for a generator folder, each
prefixed with the target's selector byte and a room byte."""
import os
import struct
import subprocess
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'sim', 'dvr'))
import sim_search  # noqa: E402

OUT = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_search_replies')


def replies(folder, calls, **extra):
    args = types.SimpleNamespace(cameras=16, fault=None, search_fault=None, search_folder=folder, search_items='',
                                 search_header='0x40000,40,704,32', unanswered=set())
    for k, v in extra.items():
        setattr(args, k, v)
    got = []
    conn = types.SimpleNamespace(a=args, n=1)
    s = sim_search.Search(conn, lambda line: None)
    s.reply = lambda cmd, body, be: got.append((cmd, body))
    # The generator leaves the day counters to the rebuild: counted here.
    for d in s.folder.days:
        d['counters'] = [0] * 288
        for e in s.folder.events(d):
            d['counters'][e[0]] += 1
    for framing, cmd, body in calls:
        if framing == 'be':
            s.be(cmd, body)
        elif cmd in (0x1000, 0x1100, 0x1103, 0x1104, 0x1107):
            s.mode1(cmd, body)
        else:
            s.le23(cmd, body)
    return got


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp()
    folder = os.path.join(work, 'b')
    gen = os.path.join(ROOT, 'tests', 'fixtures', 'dvrdb', 'dvrdb_gen.py')
    subprocess.check_call([sys.executable, gen, 'folder', folder,
                           '{"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 1, 30]},'
                           ' {"id": 2, "date": [2026, 11, 30], "slots": [143]}], "events": 3, "masks": true}'])
    be = lambda *w: struct.pack('>%dI' % len(w), *w)
    le = lambda *w: struct.pack('<%dI' % len(w), *w)
    selector = {0x0400: 0, 0x1110: 0, 0x0404: 1, 0x1114: 1, 0x0405: 2, 0x1115: 2, 0x0410: 2, 0x0411: 2,
                0x0412: 2, 0x1116: 2, 0x1117: 2, 0x0413: 3, 0x1119: 4, 0x1100: 5, 0x1103: 6, 0x1107: 7}
    seeds = {}
    for cmd, body in replies(folder, [('be', 0x0400, be(1, 0xFFFFFFFF, 0)), ('be', 0x0404, be(0, 2)),
                                      ('be', 0x0405, be(2026, 12, 19, 0)), ('be', 0x0410, b''),
                                      ('be', 0x0411, be(0)), ('be', 0x0412, be(0, 0))]):
        seeds['be_%04x' % cmd] = (selector[cmd], body)
    for cmd, body in replies(folder, [('be', 0x0400, be(0, 0xFFFFFFFF, *([0xFFFFFFFF] * 5))),
                                      ('be', 0x0405, be(2026, 12, 19, 0)), ('be', 0x0413, be(0, 100))]):
        seeds['be_events_%04x' % cmd] = (selector[cmd], body)
    for cmd, body in replies(folder, [('le', 0x1110, le(0) + bytes([1] * 64 + [0] * 32) + le(0)),
                                      ('le', 0x1114, le(0, 1)), ('le', 0x1115, le(2026, 12, 19, 0)),
                                      ('le', 0x1119, le(0, 100))]):
        seeds['le_events_%04x' % cmd] = (selector[cmd], body)
    for cmd, body in replies(folder, [('le', 0x1110, le(1, 0)), ('le', 0x1115, le(2026, 12, 19, 0)),
                                      ('le', 0x1116, b''), ('le', 0x1117, le(0))]):
        seeds['le_%04x' % cmd] = (selector[cmd], body)
    for cmd, body in replies(folder, [('le', 0x1100, le(0, 95)), ('le', 0x1103, le(10)),
                                      ('le', 0x1104, le(1 << 20)), ('le', 0x1107, le(100))],
                             search_items='39000:600:20,40000:10:50'):
        if cmd in selector:
            seeds['db4_%04x' % cmd] = (selector[cmd], body)
    # Item heads of the item page for the map marking.
    seeds['mark'] = (8, seeds['db4_1107'][1][4:])
    for name, (sel, body) in seeds.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(bytes([sel, 100]) + body)
    subprocess.check_call(['rm', '-rf', work])


if __name__ == '__main__':
    main()
