"""Recorded video of the device simulator (zksdkx86_sim.py): playback,
thumbnails, timelines, the three event searches, overlap ids, backup sizes
and the backup transfer. Every reply echoes the request's offset 0 at 36.

  12288 play control (control at 4): 0 starts --pb-frames recorded frames
        (0x80001001) of --video to each channel entry (low 16 bits), tagged
        with the request's sequence number at 36, after one frame of channel
        99 tagged with the number before it (a stale stream); steps, seeks,
        first and last send one frame; 0x8000 stops, 0x20 only stops. Logs
        "PLAYED conn=<n> seq=<s> frames=<f>" once a start has sent its frames.
  8704  thumbnails: one 0x80002200 reply per asked time, key flag
        --thumb-flag, the first access unit as picture.
  8192  timeline: the request's unit (or --timeline-unit), start and end;
        n = (end - start) / unit items (at most 4096) for --cameras
        channels; item i of channel c has the flags FLAGS[(i + c) % 7].
  8449, 8448 ordinary count (--events entries counted at 60) and list
        (entries in the last part of --event-states, count at 48, 40-byte
        entries from 52, --area puts 1 at 44); 8960, 8450 text and
        video-analytics count (flag 0 at 4) or list: count at 80, 1080-byte
        entries from 84, state 4 at 44.
  28672 overlap: --overlap-ids, count at 40, ids from 60.
  16384 backup size: one reply per --backup-mib value, MiB at 44.
  16385 backup control: copy command 1 first sends --backup-frames export
        packets (0x80001002, 1 at 52) and logs
        "BACKUP conn=<n> frames=<f> bytes=<b>"; every control then gets
        progress 50 and 100.
  --silent CMD  never answers CMD (repeatable).
"""

import struct
import threading

FLAGS = [0x24, 0x04, 0x10, 0x08, 0x02, 0x01, 0x00]
# The simulator's line writer (zksdkx86_sim sets it).
log = print
HANDLED = (12288, 8704, 8192, 8448, 8449, 8450, 8960, 16384, 16385, 28672)


def add_arguments(p):
    p.add_argument("--silent", type=int, action="append", default=[])
    p.add_argument("--pb-frames", type=int, default=5)
    p.add_argument("--thumb-flag", type=int, default=1)
    p.add_argument("--timeline-unit", type=int, default=-1)
    p.add_argument("--events", default="", help="ordinary entries ch:time:bits,...")
    p.add_argument("--text-events", default="", help="text entries ch:time:text,...")
    p.add_argument("--va-events", default="", help="analytics entries ch:time:bits,...")
    p.add_argument("--area", action="store_true")
    p.add_argument("--overlap-ids", default="")
    p.add_argument("--backup-mib", default="12")
    p.add_argument("--backup-frames", type=int, default=10)


def entries(text):
    out = []
    for item in text.split(","):
        if item:
            ch, t, rest = item.split(":", 2)
            out.append((int(ch), int(t), rest))
    return out


def block(code, size, first):
    b = bytearray(max(size, 40))
    struct.pack_into("<II", b, 0, code, len(b) - 36)
    struct.pack_into("<I", b, 36, first)
    return b


def frame(code, seq, channel, unit, time_s, key):
    b = bytearray(160 + len(unit))
    struct.pack_into("<II", b, 0, code, len(b) - 36)
    struct.pack_into("<I", b, 36, seq)
    struct.pack_into("<II", b, 40, time_s, 40000)
    struct.pack_into("<iiiii", b, 64, channel, 0, 1, 640, 360)
    struct.pack_into("<i", b, 84, 1)
    b[88] = 1 if key else 0
    struct.pack_into("<i", b, 140, len(unit))
    b[160:] = unit
    return b


def is_key(unit):
    return b"\x00\x00\x01\x65" in unit[:64] or b"\x00\x00\x01\x67" in unit[:64]


def send(conn, code, b):
    return conn.send([("COMMAND", str(code)), ("RESULT", "SUCCESSED")], b)


def play(conn, seq, channels, start, count, stop):
    units = conn.dev.units or [b"\x00\x00\x00\x01\x65\x88"]
    send(conn, 0x80001001, frame(0x80001001, seq - 1, 99, units[0], start, True))
    sent = 0
    for i in range(count):
        if stop.is_set():
            break
        unit = units[i % len(units)]
        for ch in channels:
            if not send(conn, 0x80001001, frame(0x80001001, seq, ch, unit, start + i // 25, is_key(unit))):
                return
        sent += 1
    log("PLAYED conn=%d seq=%d frames=%d" % (conn.n, seq, sent))


def handle(conn, cmd, req, code, result):
    """True when the command is one of this module's."""
    a = conn.dev.args
    if cmd not in HANDLED and cmd not in a.silent:
        return False
    if cmd in a.silent:
        return True
    first = struct.unpack_from("<I", req, 0)[0] if len(req) >= 4 else 0
    if cmd == 12288:
        control = struct.unpack_from("<I", req, 4)[0] if len(req) >= 8 else 0
        n = struct.unpack_from("<I", req, 32)[0] if len(req) >= 36 else 0
        channels = [struct.unpack_from("<I", req, 36 + 4 * i)[0] & 0xFFFF for i in range(n) if 40 + 4 * i <= len(req)]
        start = struct.unpack_from("<I", req, 8)[0] if len(req) >= 12 else 0
        old = getattr(conn, "playing", None)
        if old:
            old.set()
        if control not in (0, 4, 0x100, 0x200, 0x2000, 0x4000):
            return True
        stop = threading.Event()
        conn.playing = stop
        count = a.pb_frames if control == 0 else 1
        threading.Thread(target=play, args=(conn, first, channels or [0], start, count, stop), daemon=True).start()
        return True
    if cmd == 8704:
        count = min(struct.unpack_from("<I", req, 12)[0], 32) if len(req) >= 16 else 0
        unit = (conn.dev.units or [b"\x00\x00\x00\x01\x65\x88"])[0]
        for i in range(count):
            b = block(0x80002200, 76 + len(unit), first)
            ch, t = struct.unpack_from("<iI", req, 20 + 4 * i)[0], struct.unpack_from("<I", req, 148 + 4 * i)[0]
            struct.pack_into("<iiIiii", b, 48, ch, len(unit), t, 640, 360, 1)
            b[72] = a.thumb_flag & 0xFF
            b[76:] = unit
            conn.reply(0x80002200, b, result)
        return True
    if cmd == 8192:
        unit, start, end = struct.unpack_from("<Iii", req, 8)
        shown = a.timeline_unit if a.timeline_unit >= 0 else unit
        n = min(max((end - start) // unit, 0), 4096) if unit else 0
        c = a.cameras
        b = block(code, 92 + 2 * n * c, first)
        struct.pack_into("<Iii", b, 40, shown, start, end)
        struct.pack_into("<II", b, 60, n, c)
        for ch in range(c):
            for i in range(n):
                struct.pack_into("<H", b, 92 + 2 * (ch * n + i), FLAGS[(i + ch) % 7])
        conn.reply(code, b, result)
        return True
    if cmd == 8449:
        b = block(code, 64, first)
        struct.pack_into("<I", b, 60, len(entries(a.events)))
        conn.reply(code, b, result)
        return True
    if cmd == 8448:
        found = entries(a.events)
        for state in a.event_states[:-1]:
            b = block(code, 52, first)
            struct.pack_into("<I", b, 40, state)
            conn.reply(code, b, result)
        b = block(code, 52 + 40 * len(found), first)
        struct.pack_into("<III", b, 40, a.event_states[-1], 1 if a.area else 0, len(found))
        for i, (ch, t, bits) in enumerate(found):
            struct.pack_into("<iII", b, 52 + 40 * i, ch, t, int(bits, 0))
        conn.reply(code, b, result)
        return True
    if cmd in (8450, 8960):
        found = entries(a.text_events if cmd == 8960 else a.va_events)
        listing = len(req) >= 8 and struct.unpack_from("<I", req, 4)[0] == 1
        b = block(code, 84 + (1080 * len(found) if listing else 0), first)
        struct.pack_into("<I", b, 44, 4)
        struct.pack_into("<I", b, 80, len(found))
        if listing:
            for i, (ch, t, rest) in enumerate(found):
                at = 84 + 1080 * i
                struct.pack_into("<iI", b, at, ch, t)
                if cmd == 8960:
                    text = rest.encode()[:1023]
                    b[at + 56:at + 56 + len(text)] = text
                else:
                    struct.pack_into("<I", b, at + 12, int(rest, 0))
        conn.reply(code, b, result)
        return True
    if cmd == 28672:
        ids = [int(x) for x in a.overlap_ids.split(",") if x]
        b = block(code, max(84, 60 + 4 * len(ids)), first)
        struct.pack_into("<i", b, 40, len(ids))
        for i, v in enumerate(ids):
            struct.pack_into("<i", b, 60 + 4 * i, v)
        conn.reply(code, b, result)
        return True
    if cmd == 16384:
        for mib in [int(x) for x in a.backup_mib.split(",") if x]:
            b = block(code, 84, first)
            struct.pack_into("<I", b, 40, 12)
            struct.pack_into("<I", b, 44, mib)
            conn.reply(code, b, result)
        return True
    if cmd == 16385:
        if len(req) >= 16 and struct.unpack_from("<I", req, 12)[0] == 1:
            units = conn.dev.units or [b"\x00\x00\x00\x01\x65\x88"]
            start = struct.unpack_from("<I", req, 20)[0]
            total = 0
            for i in range(a.backup_frames):
                unit = units[i % len(units)]
                p = frame(0x80001002, first, 0, unit, start + i // 25, is_key(unit))
                struct.pack_into("<i", p, 52, 1)
                send(conn, 0x80001002, p)
                total += len(unit)
            log("BACKUP conn=%d frames=%d bytes=%d" % (conn.n, a.backup_frames, total))
        for progress in (50, 100):
            b = block(code, 100, first)
            struct.pack_into("<iiii", b, 40, 3, 0, progress, 0)
            conn.reply(code, b, result)
        return True
    return True
