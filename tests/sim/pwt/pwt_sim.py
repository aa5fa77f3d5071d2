#!/usr/bin/python3
"""PWT DVR simulator: the binary PWT protocol on loopback.

  /usr/bin/python3 pwt_sim.py [--host 127.0.0.1] [--port N] --mask HEX [options]

Prints "READY <port>" once it listens (port 0 picks a free one), then one
line per event on stdout:
  CONN <n>                                    a connection was accepted
  LOGIN conn=<n> form=<scrambled|plain> session=<code> field44=<v> oem=<b69>,<b70> user=<u> <ok|refused>
  RX conn=<n> kind=<k> cmd=<c> len=<bytes> <hex of the whole record>
  STREAM conn=<n> mask=<hex>                  a stream request
  STREAMED conn=<n> channel=<c> frames=<f>    one channel's frames are all out; f counts
                                              all of them on the connection, those of a
                                              run a later request cut short included
  CLOSED conn=<n>                             the client went away
  FAULT conn=<n> <name>                       a fault was written

Login (76 bytes, marker at 72: 11 scrambled with the mask, 0 plain) is
checked against --user and --password (cut to the fields' widths).
Scenario: --refuse-scrambled MARKER refuses every scrambled login with reply
byte 73 = MARKER (0: the DVR does not know the form, 11: it does);
--refuse-plain refuses plain logins; --result N is the login reply's result
(99 carries --flags, --flag and --masks); wrong credentials are refused.

Replies to control requests (kind 5): 61 (--status-n entries), 102
(--status-ex-n), 72 (--devinfo text), 74 and 75 (--log-total matching
entries, as many carried as the request asks; --log-entry "YYYY-MM-DD
HH:MM:SS TEXT", repeated, serves those entries instead), 76 (--camconfig text),
82 (--message, sent once after each login when given); --ignore CMD leaves
a command unanswered.

Streams: a stream request (kind 5, command 0, mask at 16) streams every
channel of the mask: each access unit of --video (session 100) or --video2
(session 127) as one kind-2 record, --loops times (0: forever) at --fps (0:
as fast as the socket takes them); key frames are scrambled with the mask
when the device text holds "GDPR_ENC=1"; --audio adds one G.711 kind-3
record per frame. --fault garbage|onebyte|two|oversize|closemid|shortaudio
bends what is written after the login reply. A hostile stream:
--jump-hours H puts the device time of every second frame H hours ahead
(the DVR's clock jumping one way and back); --stray-channel sends every
frame (and sound block) again under a channel no DVR has (32, then
0xFFFFFFF0 in turn), which the client must drop.

A login with 0 at offset 44 opens an event session: see pwt_events.py.
With --search, a login with session code 127 opens a search session: see
pwt_search.py.

--export and --setup: the export and firmware-upload connections of
pwt_transfer_sim.py (its options are listed there).

--size-exchange MODE: the export-size exchange of pwt_export_size.py.
--thumbnail: the search session answers thumbnail requests with a picture
(pwt_thumbnail.py).

Mute: SIGUSR1 makes the DVR silent (nothing more is written on any
connection, which stay open; "MUTE on" is printed), SIGUSR2 ends it
("MUTE off").

--raw: every connection gets the bare Annex-B stream of --video, --loops
times at --fps, no protocol (FFmpeg's side of a benchmark).
"""

import argparse
import math
import signal
import socket
import struct
import sys
import threading
import time

import pwt_events
import pwt_export_size
import pwt_thumbnail
import pwt_transfer_sim
import pwt_search

MAGIC = bytes(range(1, 9))
HEADER = 76
OUT_LOCK = threading.Lock()
MUTE = threading.Event()


def log(line):
    with OUT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def record(kind, cmd, fields=None, payload=b"", raw_bytes=None):
    h = bytearray(HEADER)
    h[0:8] = MAGIC
    struct.pack_into("<II", h, 8, kind, cmd)
    for off, val in (fields or {}).items():
        struct.pack_into("<I", h, off, val & 0xFFFFFFFF)
    for off, val in (raw_bytes or {}).items():
        h[off] = val
    return bytes(h) + payload


def split_nals(data):
    """(start, nal bytes without start code) for every NAL unit."""
    starts = []
    i = 0
    n = len(data)
    while i + 3 <= n:
        if data[i] == 0 and data[i + 1] == 0 and data[i + 2] == 1:
            starts.append(i + 3)
            i += 3
        else:
            i += 1
    nals = []
    for k, s in enumerate(starts):
        e = starts[k + 1] - 3 if k + 1 < len(starts) else n
        while k + 1 < len(starts) and e > s and data[e - 1] == 0:
            e -= 1
        nals.append(data[s:e])
    return nals


def access_units(data, hevc):
    """Annex-B access units (start codes kept) with their key-frame flag."""
    units = []
    cur = []
    cur_vcl = False
    key = False
    for nal in split_nals(data):
        if not nal:
            continue
        if hevc:
            t = (nal[0] >> 1) & 0x3F
            vcl = t < 32
            first = vcl and len(nal) > 2 and (nal[2] & 0x80)
            is_key = 16 <= t <= 21
        else:
            t = nal[0] & 0x1F
            vcl = 1 <= t <= 5
            first = vcl and len(nal) > 1 and (nal[1] & 0x80)
            is_key = t == 5
        if cur and ((vcl and first and cur_vcl) or (not vcl and cur_vcl)):
            units.append((b"".join(cur), key))
            cur, cur_vcl, key = [], False, False
        cur.append(b"\x00\x00\x00\x01" + nal)
        cur_vcl = cur_vcl or vcl
        key = key or is_key
    if cur:
        units.append((b"".join(cur), key))
    return units


def g711_block(phase):
    out = bytearray()
    for i in range(160):
        v = int(8000 * math.sin((phase + i) * 2 * math.pi / 40))
        out.append((v >> 8) & 0xFF ^ 0x55)
    return bytes(out)


class Dvr:
    def __init__(self, args):
        self.args = args
        self.mask = bytes.fromhex(args.mask) if args.mask else bytes(50)
        self.conn_seq = 0
        self.lock = threading.Lock()
        self.units = {}
        for code, path in ((100, args.video), (127, args.video2 or args.video)):
            if path:
                with open(path, "rb") as f:
                    data = f.read()
                self.units[code] = access_units(data, path.endswith(".h265") or path.endswith(".hevc"))
        self.raw = b""
        if args.video:
            with open(args.video, "rb") as f:
                self.raw = f.read()

    def next_conn(self):
        with self.lock:
            self.conn_seq += 1
            return self.conn_seq

    def scramble(self, b):
        return bytes(x ^ self.mask[i] if i < 50 else x for i, x in enumerate(b))


class Connection:
    def __init__(self, dvr, sock, n):
        self.dvr = dvr
        self.a = dvr.args
        self.sock = sock
        self.n = n
        self.session = 0
        self.wlock = threading.Lock()
        self.stream_gen = 0
        # Frames out per channel over every run of this connection: a client
        # asking again while a run goes had that run's frames all the same.
        self.sent = {}
        self.sent_lock = threading.Lock()
        self.closed = False
        self.pending_pair = None

    def send(self, data, faulty=True, media=False):
        fault = self.a.fault if faulty else None
        if fault == "two" and not media:
            fault = None
        with self.wlock:
            if self.closed:
                return False
            if MUTE.is_set():
                # a silent DVR: the link stays, nothing arrives
                return True
            try:
                if self.pending_pair is not None and fault != "two":
                    # a held record goes out with this one: two in one write
                    data = self.pending_pair + data
                    self.pending_pair = None
                if fault == "onebyte":
                    for i in range(len(data)):
                        self.sock.sendall(data[i:i + 1])
                elif fault == "two":
                    if self.pending_pair is None:
                        self.pending_pair = data
                        return True
                    self.sock.sendall(self.pending_pair + data)
                    self.pending_pair = None
                else:
                    self.sock.sendall(data)
                return True
            except OSError:
                self.closed = True
                return False

    def flush_pair(self):
        with self.wlock:
            if self.pending_pair is not None and not self.closed:
                try:
                    self.sock.sendall(self.pending_pair)
                except OSError:
                    self.closed = True
                self.pending_pair = None

    def recv_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                return None
            buf += chunk
        return buf

    def run(self):
        try:
            self.serve()
        except OSError:
            pass
        finally:
            self.closed = True
            self.stream_gen += 1
            log("CLOSED conn=%d" % self.n)
            try:
                self.sock.close()
            except OSError:
                pass

    def check_login(self, rec):
        scrambled = rec[72] == 11
        user = rec[16:24]
        pw = rec[24:36]
        user16 = rec[48:64]
        if scrambled:
            user, pw, user16 = (self.dvr.scramble(x) for x in (user, pw, user16))
        want_user = self.a.user.encode()
        want_pw = self.a.password.encode()
        ok = (user == want_user[:8].ljust(8, b"\0") and pw == want_pw[:12].ljust(12, b"\0")
              and user16 == want_user[:16].ljust(16, b"\0") and rec[64:68] == b"OEM\0")
        return scrambled, ok, user16.rstrip(b"\0").decode("utf-8", "replace")

    def login_reply(self, accepted, marker):
        a = self.a
        fields = {12: 0x1001 if accepted else 0, 40: a.channels, 64: a.result}
        raw = {73: marker}
        if a.result == 99:
            m = [int(x, 16) for x in a.masks.split(",")]
            fields.update({48: m[0], 52: m[1], 56: m[2]})
            for i, b in enumerate(bytes.fromhex(a.flags)):
                raw[68 + i] = b
            raw[72] = a.flag
        return record(1, 0x1001 if accepted else 0, fields, raw_bytes=raw)

    def serve(self):
        a = self.a
        rec = self.recv_exact(HEADER)
        if rec is None:
            return
        log("RX conn=%d kind=%d cmd=%d len=%d %s" % (self.n, *struct.unpack_from("<II", rec, 8), len(rec), rec.hex()))
        if pwt_export_size.wanted(a, rec):
            return pwt_export_size.serve(self, rec, record, log)
        scrambled, ok, user = self.check_login(rec)
        self.session = struct.unpack_from("<I", rec, 40)[0]
        field44 = struct.unpack_from("<I", rec, 44)[0]
        marker = 11
        if scrambled and a.refuse_scrambled is not None:
            ok, marker = False, a.refuse_scrambled
        if not scrambled and a.refuse_plain:
            ok = False
        log("LOGIN conn=%d form=%s session=%d field44=%d oem=%d,%d user=%s %s" % (
            self.n, "scrambled" if scrambled else "plain", self.session, field44, rec[69], rec[70], user,
            "ok" if ok else "refused"))
        self.send(self.login_reply(ok, marker), faulty=False)
        if not ok:
            # the DVR closes a refused connection
            time.sleep(0.05)
            return
        if pwt_transfer_sim.wanted(a):
            pwt_transfer_sim.serve(self, log, record)
            return
        if field44 == 0:
            return pwt_events.serve(self, record, log)
        if pwt_search.is_search(self, self.session, field44):
            return pwt_search.serve(self, record, log)
        if a.fault == "garbage":
            log("FAULT conn=%d garbage" % self.n)
            self.send(b"\x01\x02\x03garbage\x07\x08" * 5, faulty=False)
        if a.fault == "oversize":
            log("FAULT conn=%d oversize" % self.n)
            self.send(record(2, 0x7FFFFF00), faulty=False)
        if a.fault == "closemid":
            log("FAULT conn=%d closemid" % self.n)
            self.send(record(2, 1000, {16: 1}, b"\0" * 100), faulty=False)
            return
        if a.message:
            text = a.message.encode() + b"\0"
            self.send(record(5, 82, {24: len(text)}, text))
        while True:
            rec = self.recv_exact(HEADER)
            if rec is None:
                return
            kind, cmd = struct.unpack_from("<II", rec, 8)
            if kind == 3 and cmd == 164:
                more = self.recv_exact(240 - HEADER)
                if more is None:
                    return
                rec += more
            log("RX conn=%d kind=%d cmd=%d len=%d %s" % (self.n, kind, cmd, len(rec), rec.hex()))
            if kind == 5 and cmd not in a.ignore:
                self.control(cmd, rec)

    def control(self, cmd, rec):
        a = self.a
        u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
        if cmd == 0:
            mask = u32(16)
            log("STREAM conn=%d mask=%x" % (self.n, mask))
            self.stream_gen += 1
            gen = self.stream_gen
            if mask:
                threading.Thread(target=self.stream, args=(mask, gen), daemon=True).start()
        elif cmd == 72:
            text = a.devinfo.encode() + b"\0"
            self.send(record(5, 72, {16: 1, 20: len(text)}, text))
        elif cmd == 61:
            n = a.status_n
            body = bytearray(4 + 88 * max(32, n))
            struct.pack_into("<I", body, 0, n)
            for i in range(n):
                struct.pack_into("<II", body, 4 + 88 * i, 1, i + 1)
            self.send(record(5, 61, {}, bytes(body)))
        elif cmd == 102:
            body = bytearray(4616)
            struct.pack_into("<II", body, 0, a.status_ex_n, 7)
            for i in range(min(32, a.status_ex_n)):
                struct.pack_into("<II", body, 8 + 144 * i + 8, 1, i + 1)
            self.send(record(5, 102, {}, bytes(body)))
        elif cmd in (74, 75) and a.log_entry:
            self.send(record(5, cmd, {}, listed_log_body(a.log_entry, u32(24))))
        elif cmd in (74, 75):
            wanted = u32(24)
            n = a.log_total
            k = min(n, wanted)
            body = bytearray(4 + 108 * k)
            struct.pack_into("<I", body, 0, n)
            for i in range(k):
                e = 4 + 108 * i
                struct.pack_into("<9I", body, e, 9, 5, 14, 23, 7, 118, 4, 234, 0)
                t = ("%s entry %d" % ("system" if cmd == 74 else "event", u32(20) + i)).encode()
                body[e + 44:e + 44 + len(t)] = t
            self.send(record(5, cmd, {}, bytes(body)))
        elif cmd == 76:
            text = a.camconfig.replace("\\n", "\n").encode() + b"\0"
            self.send(record(5, 76, {16: u32(16), 20: len(text)}, text))

    def stream(self, mask, gen):
        a = self.a
        units = self.dvr.units.get(self.session) or self.dvr.units.get(100) or []
        channels = [c for c in range(32) if mask & (1 << c)]
        codec = 0x41 if self.dvr.args.video2 and self.session == 127 and self.dvr.args.video2.endswith(".h265") else 0x40
        if self.session == 100 and a.video and a.video.endswith(".h265"):
            codec = 0x41
        gdpr = "GDPR_ENC=1" in a.devinfo
        loop = 0
        start = time.monotonic()
        tick = 0
        while (a.loops == 0 or loop < a.loops) and units:
            for au, key in units:
                if self.closed or gen != self.stream_gen:
                    return
                now = time.time()
                lt = time.localtime(now + (a.jump_hours * 3600 if tick % 2 else 0))
                micros = int((now % 1) * 1e6)
                payload = self.dvr.scramble(au) if (gdpr and key) else au
                strays = [(32, 0xFFFFFFF0)[tick % 2]] if a.stray_channel else []
                for c in strays:
                    fields = {16: 0 if key else 1, 32: c, 36: 640, 40: 360, 64: micros}
                    raw = {56: lt.tm_year - 2000, 57: lt.tm_mon, 58: lt.tm_mday, 59: lt.tm_hour,
                           72: lt.tm_min, 73: lt.tm_sec, 75: codec}
                    if not self.send(record(2, len(payload), fields, payload, raw), media=True):
                        return
                    if a.audio:
                        self.send(record(3, 164, {16: c, 20: int(now), 24: micros},
                                         struct.pack("<I", 0x00500100) + g711_block(tick)), media=True)
                for c in channels:
                    fields = {16: 0 if key else 1, 32: c, 36: 1920 if codec == 0x41 else 640,
                              40: 1080 if codec == 0x41 else 360, 64: micros}
                    raw = {56: lt.tm_year - 2000, 57: lt.tm_mon, 58: lt.tm_mday, 59: lt.tm_hour,
                           72: lt.tm_min, 73: lt.tm_sec, 75: codec}
                    if not self.send(record(2, len(payload), fields, payload, raw), media=True):
                        return
                    with self.sent_lock:
                        self.sent[c] = self.sent.get(c, 0) + 1
                    if a.audio:
                        prefix = struct.pack("<I", 0x00500100)
                        if a.fault == "shortaudio":
                            self.send(record(3, 2, {16: c, 20: int(now), 24: micros}, b"\x01\x02"))
                        self.send(record(3, 164, {16: c, 20: int(now), 24: micros}, prefix + g711_block(tick)),
                                  media=True)
                tick += 1
                if a.fps > 0:
                    delay = start + tick / a.fps - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
            loop += 1
        self.flush_pair()
        with self.sent_lock:
            totals = {c: self.sent.get(c, 0) for c in channels}
        for c in channels:
            log("STREAMED conn=%d channel=%d frames=%d" % (self.n, c, totals[c]))


def listed_log_body(entries, wanted):
    """The log reply's body for the --log-entry list: the count, then as
    many 108-byte entries as the request asks (C tm fields, 8 bytes, text)."""
    k = min(len(entries), wanted)
    body = bytearray(4 + 108 * k)
    struct.pack_into("<I", body, 0, len(entries))
    for i in range(k):
        day, clock, text = entries[i].split(" ", 2)
        y, mo, d = (int(x) for x in day.split("-"))
        h, mi, sec = (int(x) for x in clock.split(":"))
        e = 4 + 108 * i
        struct.pack_into("<9I", body, e, sec, mi, h, d, mo - 1, y - 1900, 0, 0, 0)
        t = text.encode("latin-1")[:63]
        body[e + 44:e + 44 + len(t)] = t
    return bytes(body)


def serve_raw(dvr, sock, n):
    a = dvr.args
    try:
        loop = 0
        units = access_units(dvr.raw, a.video.endswith(".h265"))
        start = time.monotonic()
        tick = 0
        while a.loops == 0 or loop < a.loops:
            for au, _ in units:
                sock.sendall(au)
                tick += 1
                if a.fps > 0:
                    delay = start + tick / a.fps - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
            loop += 1
    except OSError:
        pass
    finally:
        log("CLOSED conn=%d" % n)
        sock.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--mask", default="")
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="secret")
    p.add_argument("--refuse-scrambled", type=int, default=None)
    p.add_argument("--refuse-plain", action="store_true")
    p.add_argument("--result", type=int, default=99)
    p.add_argument("--flags", default="02030405")
    p.add_argument("--flag", type=int, default=6)
    p.add_argument("--masks", default="f,ff,fff")
    p.add_argument("--channels", type=int, default=16)
    p.add_argument("--devinfo", default="VER=1.0")
    p.add_argument("--status-n", type=int, default=4)
    p.add_argument("--status-ex-n", type=int, default=4)
    p.add_argument("--log-total", type=int, default=0)
    p.add_argument("--log-entry", action="append", default=[])
    p.add_argument("--camconfig", default="")
    p.add_argument("--message", default="")
    p.add_argument("--video", default="")
    p.add_argument("--video2", default="")
    p.add_argument("--loops", type=int, default=1)
    p.add_argument("--fps", type=float, default=0)
    p.add_argument("--audio", action="store_true")
    p.add_argument("--fault", default=None)
    p.add_argument("--jump-hours", type=int, default=0)
    p.add_argument("--stray-channel", action="store_true")
    p.add_argument("--raw", action="store_true")
    p.add_argument("--ignore", type=int, action="append", default=[])
    pwt_events.add_arguments(p)
    pwt_transfer_sim.add_arguments(p)
    pwt_search.add_arguments(p)
    pwt_export_size.add_arguments(p)
    pwt_thumbnail.add_arguments(p)
    args = p.parse_args()
    if args.host not in ("127.0.0.1", "::1") and not args.host.startswith("127."):
        sys.exit("loopback only")
    dvr = Dvr(args)

    def mute(on):
        if on:
            MUTE.set()
        else:
            MUTE.clear()
        # not under OUT_LOCK here: the main thread may hold it when the signal comes
        threading.Thread(target=log, args=("MUTE %s" % ("on" if on else "off"),), daemon=True).start()
    signal.signal(signal.SIGUSR1, lambda *_: mute(True))
    signal.signal(signal.SIGUSR2, lambda *_: mute(False))
    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    srv = socket.socket(family, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((args.host, args.port))
    srv.listen(1024)
    log("READY %d" % srv.getsockname()[1])
    while True:
        sock, _ = srv.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        n = dvr.next_conn()
        log("CONN %d" % n)
        if args.raw:
            threading.Thread(target=serve_raw, args=(dvr, sock, n), daemon=True).start()
        else:
            threading.Thread(target=Connection(dvr, sock, n).run, daemon=True).start()


if __name__ == "__main__":
    main()
