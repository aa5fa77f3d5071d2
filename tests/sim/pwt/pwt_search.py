"""The search and playback session of the PWT DVR simulator (imported by
pwt_sim.py).

With --search, a login with session code 127 and 1 at offset 44 opens a
search session. Every request on it is logged as an RX line; besides:
  SECOND conn=<n> form=<scrambled|plain> user=<u> <ok|refused>   request 108
  CTRL conn=<n> cmd=<c> mask=<hex> value=<v>                      playback control
  PLAYED conn=<n> channel=<c> frames=<f>                          a playback ended
Replies by scenario: 72 carries --search-devinfo; 107 asks for the second
login with --second-login; 108 accepts --second-user/--second-password
(4097 at 16), else refuses. The record-information and record-map replies
have their full lengths and carry the request's id; 68, 73 and 101 answer
from --event-results, --text-results and --va-results results, a first page
at most 30 of them, a further page the indices asked; 62 answers --export-size.
A start-playback request (14, 83, 84) plays every access unit of --video
once for each channel of its mask: key frames as kind-2 records, the others
as kind 19 (--play-kind 2 or 19: all of that kind), with --audio a G.711
kind-3 record after each, the date bytes --tz-offset seconds ahead of the
UTC stamp at 60; pause (70) holds the play until 71 or 12, stop (10) ends
it; both are answered with their sequence. --pause-at N stops the play
after N access units until a pause came, and answers that pause only after
one stray kind-19 record per channel (a copy of the last one sent), which a
client must hold back while its pause is pending.
"""

import calendar
import struct
import threading
import time

import pwt_thumbnail

INFO_LENGTHS = {33: 204, 48: 204, 51: 3152, 53: 92240, 89: 168, 90: 368720, 91: 190544, 92: 23888}
PLAY_BASE = 1534860000  # 2018-08-21 14:00:00 UTC


def add_arguments(p):
    p.add_argument("--search", action="store_true")
    p.add_argument("--search-devinfo", default="O2_INTERFACE=Y")
    p.add_argument("--second-login", action="store_true")
    p.add_argument("--second-user", default="guard")
    p.add_argument("--second-password", default="night")
    p.add_argument("--event-results", type=int, default=0)
    p.add_argument("--text-results", type=int, default=0)
    p.add_argument("--va-results", type=int, default=0)
    p.add_argument("--export-size", default="0,0")
    p.add_argument("--play-kind", type=int, default=0)
    p.add_argument("--pause-at", type=int, default=0)
    p.add_argument("--play-fps", type=float, default=0)
    p.add_argument("--tz-offset", type=int, default=3600)
    add_record_arguments(p)


def is_search(conn, session, field44):
    return conn.a.search and session == 127 and field44 == 1


def tm_fields(t):
    g = time.gmtime(t)
    return struct.pack("<9I", g.tm_sec, g.tm_min, g.tm_hour, g.tm_mday, g.tm_mon - 1, g.tm_year - 1900,
                       (g.tm_wday + 1) % 7, g.tm_yday - 1, 0)


def event_record(i):
    body = struct.pack("<II", i % 4, 2 + i % 5) + tm_fields(PLAY_BASE + 60 * i)
    return body + bytes(96 - len(body))


def pos_record(i):
    text = ("POS item %d" % i).encode()
    return struct.pack("<I", i % 4) + text + bytes(256 - len(text)) + tm_fields(PLAY_BASE + 60 * i) + bytes(8)


class Player:
    def __init__(self, conn, record, log):
        self.conn = conn
        self.record = record
        self.log = log
        self.cv = threading.Condition()
        self.gen = 0
        self.paused = False
        self.pauses = 0
        self.last = {}

    def start(self, mask):
        with self.cv:
            self.gen += 1
            self.paused = False
            gen = self.gen
            self.cv.notify_all()
        threading.Thread(target=self.play, args=(mask, gen), daemon=True).start()

    def stop(self):
        with self.cv:
            self.gen += 1
            self.cv.notify_all()

    def pause(self, on):
        with self.cv:
            self.paused = on
            self.pauses += 1 if on else 0
            self.cv.notify_all()

    def stray(self):
        """The last record of every channel once more, as kind 19."""
        with self.cv:
            last = dict(self.last)
        for rec in last.values():
            stray = bytearray(rec)
            struct.pack_into("<I", stray, 8, 19)
            self.conn.send(bytes(stray), media=True)

    def play(self, mask, gen):
        a = self.conn.a
        units = self.conn.dvr.units.get(100) or []
        channels = [c for c in range(32) if mask & (1 << c)]
        sent = {c: 0 for c in channels}
        start = time.monotonic()
        for tick, (au, key) in enumerate(units):
            with self.cv:
                # bounded: the client stops or resumes within the test's wait
                deadline = time.monotonic() + 60
                while a.pause_at and tick == a.pause_at and self.pauses == 0 and gen == self.gen \
                        and time.monotonic() < deadline:
                    self.cv.wait(0.5)
                while self.paused and gen == self.gen and time.monotonic() < deadline:
                    self.cv.wait(0.5)
                if gen != self.gen or self.conn.closed:
                    break
            stamp = PLAY_BASE + tick // 25
            lt = time.gmtime(stamp + a.tz_offset)
            raw = {56: lt.tm_year - 2000, 57: lt.tm_mon, 58: lt.tm_mday, 59: lt.tm_hour, 72: lt.tm_min,
                   73: lt.tm_sec, 75: 0x40}
            kind = a.play_kind or (2 if key else 19)
            for c in channels:
                fields = {16: 0 if key else 1, 32: c, 36: 640, 40: 360, 60: stamp}
                rec = self.record(kind, len(au), fields, au, raw)
                with self.cv:
                    self.last[c] = rec
                if not self.conn.send(rec, media=True):
                    return
                sent[c] += 1
                if a.audio:
                    prefix = struct.pack("<I", 0x00500100)
                    self.conn.send(self.record(3, 164, {16: c, 20: stamp, 24: 0}, prefix + bytes(160)),
                                   media=True)
            if a.play_fps > 0:
                delay = start + (tick + 1) / a.play_fps - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
        for c in channels:
            self.log("PLAYED conn=%d channel=%d frames=%d" % (self.conn.n, c, sent[c]))


def second_login(conn, rec, log):
    a = conn.a
    scrambled = rec[72] == 11
    user, pw, user16 = rec[16:24], rec[24:36], rec[48:64]
    if scrambled:
        user, pw, user16 = (conn.dvr.scramble(x) for x in (user, pw, user16))
    want_user = a.second_user.encode()
    want_pw = a.second_password.encode()
    ok = (user == want_user[:8].ljust(8, b"\0") and pw == want_pw[:12].ljust(12, b"\0")
          and user16 == want_user[:16].ljust(16, b"\0") and rec[64:72] == bytes(8))
    log("SECOND conn=%d form=%s user=%s %s" % (conn.n, "scrambled" if scrambled else "plain",
                                                user16.rstrip(b"\0").decode("utf-8", "replace"),
                                                "ok" if ok else "refused"))
    return ok


def results(conn, record, cmd, rec, total):
    u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
    if cmd == 73:
        first = u32(340) == 1
        lo, hi = (0, 29) if first else (u32(344), u32(344) + u32(352) - 1)
    else:
        first = u32(36) == 0 and u32(40) == 0xFFFFFFFF
        lo, hi = (0, 29) if first else (u32(36), u32(40))
    picked = list(range(lo, min(hi, total - 1) + 1))
    count = total if first else len(picked)
    if cmd == 73:
        body = struct.pack("<I", count) + b"".join(pos_record(i) for i in picked)
    else:
        body = struct.pack("<II", 7, count) + b"".join(event_record(i) for i in picked)
    conn.send(record(5, cmd, {}, body))


def serve(conn, record, log):
    """The requests of an accepted search session until the client closes."""
    a = conn.a
    player = Player(conn, record, log)
    try:
        while True:
            rec = conn.recv_exact(76)
            if rec is None:
                return
            kind, cmd = struct.unpack_from("<II", rec, 8)
            u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
            extra = 0
            if kind == 5 and cmd == 73:
                extra = 360 - 76
            elif kind == 5 and cmd == 101:
                extra = u32(48)
            if extra:
                more = conn.recv_exact(extra)
                if more is None:
                    return
                rec += more
            log("RX conn=%d kind=%d cmd=%d len=%d %s" % (conn.n, kind, cmd, len(rec), rec.hex()))
            if kind != 5 or cmd in a.ignore:
                continue
            if cmd == 72:
                text = a.search_devinfo.encode() + b"\0"
                conn.send(record(5, 72, {16: 1, 20: len(text)}, text))
            elif cmd == 107:
                conn.send(record(5, 107, {20: 99, 24: 1} if a.second_login else {20: 0}))
            elif cmd == 108:
                ok = second_login(conn, rec, log)
                conn.send(record(5, 108, {16: 4097 if ok else 0}))
            elif cmd in INFO_LENGTHS:
                length = INFO_LENGTHS[cmd]
                body = bytearray(length - 76)
                if cmd >= 89:
                    struct.pack_into("<I", body, 0, u32(16))
                    for i in range(4, min(len(body), 4 + 64), 4):
                        struct.pack_into("<I", body, i, i)
                else:
                    body[0:4] = struct.pack("<I", cmd)
                body = record_contents(a, cmd, rec, body)
                conn.send(record(5, cmd, {}, bytes(body)))
            elif cmd == 68:
                results(conn, record, cmd, rec, a.event_results)
            elif cmd == 101:
                results(conn, record, cmd, rec, a.va_results)
            elif cmd == 73:
                results(conn, record, cmd, rec, a.text_results)
            elif cmd == 93 and pwt_thumbnail.wanted(a):
                pwt_thumbnail.serve(conn, record, rec, log)
            elif cmd == 62:
                h, l = (int(x) for x in a.export_size.split(","))
                conn.send(record(5, 62, {}, struct.pack("<II", h, l & 0xFFFFFFFF)))
            elif cmd in (14, 83, 84):
                log("CTRL conn=%d cmd=%d mask=%x value=%d" % (conn.n, cmd, u32(20), u32(16)))
                player.start(u32(20))
            elif cmd in (69, 85, 86):
                preview(conn, record, rec, log)
            elif cmd in (8, 9, 10, 12, 58, 59, 70, 71, 94, 95, 0):
                log("CTRL conn=%d cmd=%d mask=%x value=%d" % (conn.n, cmd, u32(16 if cmd == 0 else 20), u32(24)))
                if cmd == 10:
                    player.stop()
                    conn.send(record(5, 10, {}))
                elif cmd == 70:
                    if a.pause_at:
                        player.stray()
                    player.pause(True)
                    conn.send(record(5, 70, {24: u32(24)}))
                elif cmd in (12, 71):
                    player.pause(False)
                elif cmd in (9, 95):
                    play_backward(player, u32(20), log)
    finally:
        player.stop()


# --- record contents and single pictures -------------------------------------
# Replies 33, 48, 51, 53 and 89 to 92 carry what these options give (the
# payload is otherwise zero past its first word):
#   --calendar-days 1,15,31          words d of reply 33 set to 1
#   --overlap-ids 7,9                reply 48: the count, then the ids
#   --day-hours 0:3,5:23             reply 51: byte h of channel c's block
#   --minute-marks 0:2:5             reply 53: the byte of (channel, hour, minute)
#   --rec-range START,END            reply 89: two UTC times (seconds since 1970)
#   --map-word CMD:CH:INDEX:VALUE    replies 90 to 92: word INDEX of channel CH
# A preview request (69, 85, 86) is logged as a CTRL line and answered with
# one kind-19 picture per channel of its mask at the requested time. A
# backward request (9, 95) ends the play and plays --video from its last
# access unit to its first, then logs
#   PLAYED-BACK conn=<n> channel=<c> frames=<f>

MAP_BLOCKS = {90: 11520, 91: 5952, 92: 744}


def add_record_arguments(p):
    p.add_argument("--calendar-days", default="")
    p.add_argument("--overlap-ids", default="")
    p.add_argument("--day-hours", default="")
    p.add_argument("--minute-marks", default="")
    p.add_argument("--rec-range", default="")
    p.add_argument("--map-word", action="append", default=[])


def _numbers(text, sep=","):
    return [[int(x) for x in item.split(":")] for item in text.split(sep) if item]


def record_contents(a, cmd, rec, body):
    body = bytearray(body)
    if cmd == 33 and a.calendar_days:
        for (d,) in _numbers(a.calendar_days):
            struct.pack_into("<I", body, 4 * d, 1)
    elif cmd == 48 and a.overlap_ids:
        ids = [i for (i,) in _numbers(a.overlap_ids)]
        struct.pack_into("<I", body, 0, len(ids))
        for n, i in enumerate(ids):
            struct.pack_into("<I", body, 4 + 4 * n, i)
    elif cmd == 51 and a.day_hours:
        for c, h in _numbers(a.day_hours):
            body[4 + c * 48 + h] = 1
    elif cmd == 53 and a.minute_marks:
        for c, h, m in _numbers(a.minute_marks):
            body[4 + (c * 24 + h) * 60 + m] = 1
    elif cmd == 89 and a.rec_range:
        start, end = (int(x) for x in a.rec_range.split(","))
        body[4:88] = bytes(84)
        body[4:40] = tm_fields(start)
        body[48:84] = tm_fields(end)
    elif cmd in MAP_BLOCKS:
        words = [w for w in (_numbers(x)[0] for x in a.map_word) if w[0] == cmd]
        if words:
            body[4:] = bytes(len(body) - 4)
        for _, c, i, v in words:
            struct.pack_into("<I", body, 4 + c * MAP_BLOCKS[cmd] + 4 * i, v & 0xFFFFFFFF)
    return body


def preview(conn, record, rec, log):
    a = conn.a
    mask = struct.unpack_from("<I", rec, 20)[0]
    log("CTRL conn=%d cmd=%d mask=%x value=%d" % (conn.n, struct.unpack_from("<I", rec, 8 + 4)[0], mask,
                                                 struct.unpack_from("<I", rec, 16)[0]))
    y, mo, d, h, mi, s = rec[24:30]
    units = conn.dvr.units.get(100) or [(bytes(16), True)]
    au = next((u for u, key in units if key), units[0][0])
    stamp = calendar.timegm((2000 + y, mo, d, h, mi, s, 0, 0, 0)) - a.tz_offset
    raw = {56: y, 57: mo, 58: d, 59: h, 72: mi, 73: s, 75: 0x40}
    for c in range(32):
        if mask & (1 << c):
            conn.send(record(19, len(au), {16: 0, 32: c, 36: 640, 40: 360, 60: stamp}, au, raw), media=True)


def play_backward(player, mask, log):
    with player.cv:
        player.gen += 1
        player.paused = False
        gen = player.gen
        player.cv.notify_all()
    threading.Thread(target=_play_backward, args=(player, mask, gen, log), daemon=True).start()


def _play_backward(player, mask, gen, log):
    conn = player.conn
    a = conn.a
    units = conn.dvr.units.get(100) or []
    channels = [c for c in range(32) if mask & (1 << c)]
    sent = {c: 0 for c in channels}
    for tick in range(len(units) - 1, -1, -1):
        au, key = units[tick]
        with player.cv:
            if gen != player.gen or conn.closed:
                break
        stamp = PLAY_BASE + tick // 25
        lt = time.gmtime(stamp + a.tz_offset)
        raw = {56: lt.tm_year - 2000, 57: lt.tm_mon, 58: lt.tm_mday, 59: lt.tm_hour, 72: lt.tm_min,
               73: lt.tm_sec, 75: 0x40}
        kind = a.play_kind or (2 if key else 19)
        for c in channels:
            fields = {16: 0 if key else 1, 32: c, 36: 640, 40: 360, 60: stamp}
            if not conn.send(player.record(kind, len(au), fields, au, raw), media=True):
                return
            sent[c] += 1
    for c in channels:
        log("PLAYED-BACK conn=%d channel=%d frames=%d" % (conn.n, c, sent[c]))
