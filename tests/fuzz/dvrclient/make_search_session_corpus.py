#!/usr/bin/env python3
"""Seeds of fuzz_dvrclient_search_session, _fwr and _play_session: the DVR
simulator's side (tests/sim/dvr/dvr_sim.py and sim_search.py) of a 0x5AA5
search session for a generator folder and of a firmware upload, answering
the requests in the order the session makes them: the login's five, then
the date information and months and per day the selection and its hour
masks and hours, minutes or event pages; or the announcement, the image's
open, blocks and close, the finish; or the play start's answer and the
frames and reports of the blocks asked for, and the answers to the play
controls a host posts meanwhile."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'sim', 'dvr'))
import dvr_sim  # noqa: E402

OUT = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_search_session')
FWR = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_fwr')
PLAY = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_play_session')
CONTROLS = os.path.join(HERE, '..', 'corpus', 'fuzz_dvrclient_play_controls')


class Grabbed(Exception):
    pass


def sim_args(folder, more=()):
    """The simulator's own options, as its command line makes them."""
    parse = argparse.ArgumentParser.parse_args

    def grab(self, *a, **k):
        raise Grabbed(parse(self, *a, **k))
    argparse.ArgumentParser.parse_args = grab
    more = list(more)
    sys.argv = ['dvr_sim.py', '--table', '00' * 15, '--framing', 'be', '--cameras', '16',
                '--be-result', '0', '--search-folder', folder, '--files', os.path.dirname(folder)] + more
    try:
        dvr_sim.main()
    except Grabbed as g:
        return g.args[0]
    finally:
        argparse.ArgumentParser.parse_args = parse


class Wire:
    """The simulator's socket: what it sends is kept; it always finds the
    next request waiting (the session pipelines the hours)."""
    def __init__(self):
        self.out = b''
        self.ready, w = os.pipe()
        os.write(w, b'x')

    def fileno(self):
        return self.ready

    def recv(self, n, flags=0):
        return b'x'[:n]

    def sendall(self, data):
        self.out += data


def be(*w):
    return struct.pack('>%dI' % len(w), *w)


def stream(args, calls):
    wire = Wire()
    c = dvr_sim.Connection(args, wire, 1)
    s = None
    for cmd, body in calls:
        c.be(cmd, body)
        if s is None and getattr(c, 'search', None):
            s = c.search
            # The generator leaves the day counters to the rebuild: counted here.
            for d in s.folder.days:
                d['counters'] = [0] * 288
                for e in s.folder.events(d):
                    d['counters'][e[0]] += 1
    return wire.out


def stream_le(args, calls):
    wire = Wire()
    c = dvr_sim.Connection(args, wire, 1)
    for cmd, body in calls:
        c.le(cmd, body)
        s = getattr(c, 'search', None)
        if s is not None and not getattr(s, 'counted', False):
            s.counted = True
            for d in s.folder.days:
                d['counters'] = [0] * 288
                for e in s.folder.events(d):
                    d['counters'][e[0]] += 1
    return wire.out


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp()
    folder = os.path.join(work, 'b')
    gen = os.path.join(ROOT, 'tests', 'fixtures', 'dvrdb', 'dvrdb_gen.py')
    subprocess.check_call([sys.executable, gen, 'folder', folder,
                           '{"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 1, 30]},'
                           ' {"id": 2, "date": [2026, 11, 30], "slots": [143]}], "events": 3, "masks": true}'])
    args = sim_args(folder)
    login = [(0x0100, be(0x01000005, 1, 0x42, 0, 0)), (0x0120, b''), (0x0121, b''), (0x0127, b''), (0x0122, b'')]
    # Counted before the search's commands: its folder is read at the first.
    months = [(0x0404, be(0, 2))]
    day = {(2026, 12, 19): [0, 5], (2026, 11, 30): [23]}
    for order in ('newest', 'oldest'):
        days = sorted(day, reverse=order == 'newest')
        records = login + [(0x0400, be(1, 0xFFFFFFFF, 0))] + months
        events = login + [(0x0400, be(0, 0xFFFFFFFF, *([0xFFFFFFFF] * 5)))] + months
        for d in days:
            records += [(0x0405, be(*d, 0)), (0x0410, b'')] + [(0x0411, be(h)) for h in day[d]]
            records += [(0x0412, be(day[d][0], m)) for m in (0, 1, 59)]
            events += [(0x0405, be(*d, 0)), (0x0413, be(0, 100))]
        records += [(0x0400, be(1, 3, 0))] + months
        events += [(0x0400, be(0, 3, *([0xFFFFFFFF] * 5)))] + months
        for name, mode, calls in (('records', 0, records), ('events', 1, events)):
            with open(os.path.join(OUT, '%s_%s' % (name, order)), 'wb') as f:
                f.write(bytes([mode]) + stream(args, calls))
    # The login alone, then the connection's end.
    with open(os.path.join(OUT, 'login_only'), 'wb') as f:
        f.write(bytes([0]) + stream(args, login))
    # A 0x55AA DVR of protocol mode 3: its login (model, OEM text, version,
    # the secure login's answer, rights, channel information), then the
    # search replies.
    lea = sim_args(folder, ['--framing', 'le', '--model', 'WM16', '--version', '1.0.2.3', '--answer', 'success'])
    login_le = [(6, b''), (0x000A, b''), (4, b''), (9, b''), (7, b''), (0x1300, b'')]
    le = lambda *w: struct.pack('<%dI' % len(w), *w)
    for order in ('newest', 'oldest'):
        days = sorted(day, reverse=order == 'newest')
        records = login_le + [(0x1110, le(1, 0)), (0x1114, le(0, 1)), (0x1114, le(1, 1))]
        events = login_le + [(0x1110, le(0) + bytes([1] * 64 + [0] * 32) + le(0)), (0x1114, le(0, 1)), (0x1114, le(1, 1))]
        for d in days:
            records += [(0x1115, le(*d, 0)), (0x1116, b'')] + [(0x1117, le(h)) for h in day[d]]
            events += [(0x1115, le(*d, 0)), (0x1119, le(0, 100))]
        for name, mode, calls in (('le_records', 2, records), ('le_events', 3, events)):
            with open(os.path.join(OUT, '%s_%s' % (name, order)), 'wb') as f:
                f.write(bytes([mode]) + stream_le(lea, calls))
    # Firmware: one upload of a 40000-byte image in blocks of 32768, as the
    # simulator takes it; the finish's result passes or fails it.
    os.makedirs(FWR, exist_ok=True)
    image = b'x' * 40000
    put = [(0x0220, b'fname:/dvr/fwr.tmp size:40000 ver:1.2.3\0'), (0x0200, b'fname:/dvr/fwr.tmp mode:w\0'),
           (0x0203, image[:32768]), (0x0203, image[32768:]), (0x0201, b'')]
    for name, result in (('upload_ok', '0,0'), ('upload_checksum', '1,0'), ('upload_image_error', '1,-1')):
        a = sim_args(folder, ['--fwr-result', result])
        with open(os.path.join(FWR, name), 'wb') as f:
            f.write(bytes([0]) + stream(a, login + put + [(0x0221, b'')]))
    a = sim_args(folder, ['--fwr-result', '0,0'])
    with open(os.path.join(FWR, 'two_uploads'), 'wb') as f:
        f.write(bytes([1]) + stream(a, login + put + [(0x0221, b'')] + put + [(0x0221, b'')]))
    a = sim_args(folder, ['--fwr-announce', '1'])
    with open(os.path.join(FWR, 'upgrading'), 'wb') as f:
        f.write(bytes([0]) + stream(a, login + put[:1]))
    # Remote play of slot 0 from its start at rate 1: the start, then the
    # blocks asked for (three at first, one after each report).
    os.makedirs(PLAY, exist_ok=True)
    for name, more, decode in (('play', [], 1), ('play_undecoded', [], 0),
                               ('play_no_info', ['--play-fault', 'noinfo'], 1),
                               ('play_short_header', ['--play-fault', 'shortheader'], 1)):
        a = sim_args(folder, ['--play-slots', '0', '--cameras', '4'] + more)
        start = (0x0480, be(20261219, 0, 1000, 0xFFFFFFFF, 0, 0, 0))
        with open(os.path.join(PLAY, name), 'wb') as f:
            f.write(bytes([decode]) + stream(a, login + [start] + [(0x0483, b'')] * 6))
    # The same over a 0x55AA DVR of protocol mode 3.
    a = sim_args(folder, ['--framing', 'le', '--model', 'WM16', '--version', '1.0.2.3', '--answer', 'success'])
    put_le = [(0x0010, b'fname:/dvr/fwr.tmp size:40000 ver:1.2.3\0'), (0x0100, b'fname:/dvr/fwr.tmp mode:w\0'),
              (0x0103, image[:32768]), (0x0103, image[32768:]), (0x0101, b''), (0x0011, b'')]
    with open(os.path.join(FWR, 'le_upload'), 'wb') as f:
        f.write(bytes([2]) + stream_le(a, login_le + put_le))
    a = sim_args(folder, ['--framing', 'le', '--model', 'WM16', '--version', '1.0.2.3', '--answer', 'success',
                          '--play-slots', '0', '--cameras', '4'])
    start_le = (0x8150, le(20261219, 0, 1000, 0xFFFFFFFF, 0, 0, 0))
    with open(os.path.join(PLAY, 'le_play'), 'wb') as f:
        f.write(bytes([0x81]) + stream_le(a, login_le + [start_le] + [(0x8155, b'')] * 6))
    # Play controls: the start's answer and three blocks, then per control
    # its request (0x0482, a step 0x0484) and the blocks asked anew.
    os.makedirs(CONTROLS, exist_ok=True)
    a = sim_args(folder, ['--play-slots', '0', '--cameras', '4', '--play-seek-info', '1'])
    start = (0x0480, be(20261219, 0, 1000, 0xFFFFFFFF, 0, 0, 0))
    blocks = [(0x0483, b'')] * 3

    def control(mask, *words):
        body = bytearray(44)
        struct.pack_into('>I', body, 0, mask)
        for at, w in words:
            struct.pack_into('>I', body, at, w)
        return (0x0482, bytes(body))
    controls = {
        1: [control(1, (4, 2000))] + blocks,
        2: [control(2, (8, 120000), (24, 20261219))] + blocks,
        4: [control(4, (12, 5))] + blocks,
        64: [(0x0484, be(1))] + blocks,
        128: [control(1, (4, 0)), (0x0102, b'')],
    }
    for bits, calls in controls.items():
        with open(os.path.join(CONTROLS, 'control_%d' % bits), 'wb') as f:
            f.write(bytes([1, bits]) + stream(a, login + [start] + blocks + calls))
    allc = [c for b in (2, 4, 64) for c in controls[b]]
    with open(os.path.join(CONTROLS, 'controls_pos_show_step'), 'wb') as f:
        f.write(bytes([0, 2 | 4 | 64]) + stream(a, login + [start] + blocks + allc))
    # The start's own frame-per-speed and skip mode (masks 64 and 128).
    with open(os.path.join(CONTROLS, 'start_ops'), 'wb') as f:
        f.write(bytes([5, 0]) + stream(a, login + [start] + blocks + [control(64, (36, 2000)), control(128, (40, 1))]
                                       + blocks))
    # A 0x55AA DVR: the rate, the position and the show.
    a = sim_args(folder, ['--framing', 'le', '--model', 'WM16', '--version', '1.0.2.3', '--answer', 'success',
                          '--play-slots', '0', '--cameras', '4'])
    start_le = (0x8150, le(20261219, 0, 1000, 0xFFFFFFFF, 0, 0, 0))
    blocks_le = [(0x8155, b'')] * 3
    calls = [(0x8153, le(2000))] + blocks_le + [(0x8152, le(20261219, 120000))] + blocks_le + [(0x8156, le(5))]
    with open(os.path.join(CONTROLS, 'le_controls'), 'wb') as f:
        f.write(bytes([0x81, 1 | 2 | 4]) + stream_le(a, login_le + [start_le] + blocks_le + calls + blocks_le))
    subprocess.call(['rm', '-rf', work])


if __name__ == '__main__':
    main()
