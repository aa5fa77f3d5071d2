"""Backup commands of the DVR simulator.

  --backup-days N          N recorded days from 2026-01-01, date ids 1..N
  --backup-folder DIR      the recorded days of DIR/data.db6 (a generator
                           folder; serve its .dmd files with --files, the
                           folder being FILES/data0)
  --backup-open R          result of the open (0)
  --backup-select R        answer of the range selection (0)
  --backup-polls N         estimation polls answered "running" before the
                           finished one (2; -1: never finished)
  --backup-size-mb N       estimated size in units of 1000000 bytes (7)
  --backup-clock FILE      the DVR's clock: the text in FILE (the test
                           writes it, "%04d/%02d/%02d %02d:%02d:%02d")
  --backup-player PATH     the DVR path of its player program ("": none)
  --backup-records FILE    download records, each a u32 length (host order
                           of the framing) and that many bytes, in order;
                           after the last one the end record (type 0)
  --backup-endless         the records between the first and the last one
                           again and again
  --login-word N           the second word of the 0x5AA5 login reply (the
                           DVR's database version; 0x1234)
  --backup-fault KIND      pastcount (a page running past the day count),
                           shortpage (a page shorter than its n entries),
                           bigcount (40000 days announced), shortopen (a
                           2-byte open answer), eststart (an 8-byte answer
                           to the estimation start)

0x5AA5: 0x0500 open, 0x0503 day-list page, 0x0501 close (not answered),
0x0504 select, 0x0509/0x050B/0x050A/0x0508 estimation, 0x050C player path,
0x0505/0x0507/0x0506 download (the start is not answered), 0x0131 clock. 0x55AA: 0x1130, 0x1133, 0x1134,
0x1139, 0x113B, 0x113A, 0x1138, 0x1140, 0x1135, 0x1137, 0x1136.

The replies to the day-list pages are held until all pages of the open
have been asked for; a client that waits for one first stalls the DVR for
3 s, logged as
  STALL conn=<n> cmd=<hex> held=<replies>
Every page reply is logged as  TX conn=<n> cmd=<hex> first=<i> n=<n>.
"""

import datetime
import os
import select
import socket
import struct

STALL_SECONDS = 3.0
BE = {0x0500: "open", 0x0503: "page", 0x0501: "close", 0x0504: "select", 0x0509: "est_start",
      0x050B: "est_poll", 0x050A: "est_end", 0x0508: "est_result", 0x050C: "player", 0x0505: "dl_start",
      0x0507: "dl_next", 0x0506: "dl_end", 0x0131: "clock"}
LE = {0x1130: "open", 0x1133: "page", 0x1134: "select", 0x1139: "est_start", 0x113B: "est_poll",
      0x113A: "est_end", 0x1138: "est_result", 0x1140: "player", 0x1135: "dl_start", 0x1137: "dl_next",
      0x1136: "dl_end"}


def add_arguments(p):
    p.add_argument("--backup-days", type=int)
    p.add_argument("--backup-folder")
    p.add_argument("--backup-open", type=lambda s: int(s, 0), default=0)
    p.add_argument("--backup-select", type=lambda s: int(s, 0), default=0)
    p.add_argument("--backup-polls", type=int, default=2)
    p.add_argument("--backup-size-mb", type=int, default=7)
    p.add_argument("--backup-clock")
    p.add_argument("--backup-player", default="")
    p.add_argument("--backup-records")
    p.add_argument("--backup-endless", action="store_true")
    p.add_argument("--login-word", type=lambda s: int(s, 0), default=0x1234)
    p.add_argument("--backup-fault", choices=["pastcount", "shortpage", "bigcount", "shortopen", "eststart"])


def folder_days(path):
    """(year, month, day, id) of the day records of path/data.db6, in chain order."""
    b = open(os.path.join(path, "data.db6"), "rb").read()
    _, _, _, count, first, _, _ = struct.unpack_from(">IHHIIII", b, 0)
    out = []
    off = first
    while off and len(out) < count and off + 16 <= len(b):
        _, ident, nxt, y, m, d = struct.unpack_from(">IIIHBB", b, off)
        out.append((y, m, d, ident))
        off = nxt
    return out


class Backup:
    def __init__(self, conn, log):
        self.c = conn
        self.log = log
        a = conn.a
        if a.backup_folder:
            self.days = folder_days(a.backup_folder)
        else:
            start = datetime.date(2026, 1, 1)
            self.days = []
            for k in range(a.backup_days or 0):
                d = start + datetime.timedelta(days=k)
                self.days.append((d.year, d.month, d.day, k + 1))
        self.expected = 0
        self.pending = []
        self.polls = 0
        self.select = None
        self.records = []
        self.next_record = 0

    def reply(self, framing, cmd, body, binary=True):
        (self.c.reply_be if framing == "be" else self.c.reply_le)(cmd, body, binary)

    def count(self):
        return 40000 if self.c.a.backup_fault == "bigcount" else len(self.days)

    def waiting(self):
        ready, _, _ = select.select([self.c.conn], [], [], STALL_SECONDS)
        return bool(ready) and len(self.c.conn.recv(1, socket.MSG_PEEK)) == 1

    def page(self, o, first, n):
        a = self.c.a
        entries = self.days[first:first + n]
        n = len(entries)
        if a.backup_fault == "pastcount" and first + 20 >= len(self.days):
            first = len(self.days) - 1
            n = 2
        body = struct.pack(o + "II", first, n)
        if a.backup_fault == "shortpage":
            entries = entries[:-1]
        for y, m, d, ident in entries:
            body += struct.pack(o + "IIIII", y, m, d, 0, ident)
        return first, n, body

    def flush(self, framing, cmd):
        for first, n, body in self.pending:
            self.log("TX conn=%d cmd=%04x first=%d n=%d" % (self.c.n, cmd, first, n))
            self.reply(framing, cmd, body)
        self.pending = []

    def handle(self, framing, cmd, body):
        a = self.c.a
        o = ">" if framing == "be" else "<"
        op = (BE if framing == "be" else LE)[cmd]
        if op == "open":
            if a.backup_fault == "shortopen":
                self.reply(framing, cmd, b"\0\0")
                return
            self.expected = (self.count() + 19) // 20
            self.pending = []
            self.reply(framing, cmd, struct.pack(o + "iI", a.backup_open, self.count()))
        elif op == "page":
            first, n = struct.unpack_from(o + "II", body) if len(body) >= 8 else (0, 0)
            self.pending.append(self.page(o, first, n))
            if len(self.pending) < self.expected and not self.waiting():
                self.log("STALL conn=%d cmd=%04x held=%d" % (self.c.n, cmd, len(self.pending)))
            elif len(self.pending) < self.expected:
                return
            self.flush(framing, cmd)
        elif op == "close":
            pass
        elif op == "select":
            self.select = struct.unpack_from(o + "IIIII", body) if len(body) >= 20 else None
            self.reply(framing, cmd, struct.pack(o + "i", a.backup_select))
        elif op == "est_start":
            self.polls = 0
            self.reply(framing, cmd, struct.pack(o + "i", 0) + (b"\0" * 4 if a.backup_fault == "eststart" else b""))
        elif op == "est_poll":
            self.polls += 1
            done = a.backup_polls >= 0 and self.polls > a.backup_polls
            progress = 100 if done else 10 * self.polls
            if framing == "be":
                self.reply(framing, cmd, struct.pack(">II", 0 if done else 1, progress))
            else:
                self.reply(framing, cmd, struct.pack("<IQ", 0 if done else 1, progress * 1000000))
        elif op == "est_end":
            self.reply(framing, cmd, b"")
        elif op == "est_result":
            _, fi, ft, ti, tt = self.select or (0, 0, 0, 0, 0)
            if framing == "be":
                self.reply(framing, cmd, struct.pack(">IIIII", fi, ft, ti, tt, a.backup_size_mb))
            else:
                self.reply(framing, cmd, struct.pack("<idid q".replace(" ", ""), fi, float(ft), ti, float(tt),
                                                     a.backup_size_mb * 1000000))
        elif op == "player":
            self.reply(framing, cmd, a.backup_player.encode() + b"\0", binary=False)
        elif op == "clock":
            text = "2030/01/01 00:00:00"
            if a.backup_clock and os.path.exists(a.backup_clock):
                text = open(a.backup_clock).read().strip()
            self.log("CLOCK conn=%d %s" % (self.c.n, text))
            self.reply(framing, cmd, text.encode() + b"\0", binary=False)
        elif op == "dl_start":
            self.records = load_records(a.backup_records, o)
            self.next_record = 0
        elif op == "dl_next":
            if a.backup_endless and len(self.records) > 2 and self.next_record >= len(self.records) - 1:
                self.next_record = 1
            if self.next_record < len(self.records):
                rec = self.records[self.next_record]
                self.next_record += 1
            else:
                rec = struct.pack(o + "I", 0)
            self.reply(framing, cmd, rec, binary=False)
        elif op == "dl_end":
            self.reply(framing, cmd, b"")


def load_records(path, o):
    out = []
    if not path:
        return out
    b = open(path, "rb").read()
    at = 0
    while at + 4 <= len(b):
        n = struct.unpack_from(o + "I", b, at)[0]
        out.append(b[at + 4:at + 4 + n])
        at += 4 + n
    return out


def handle(conn, framing, cmd, body, log):
    """True when the command was a backup command and has been answered."""
    a = conn.a
    if a.backup_days is None and a.backup_folder is None:
        return False
    if cmd not in (BE if framing == "be" else LE):
        return False
    if cmd in a.unanswered:
        return True
    b = getattr(conn, "backup", None)
    if b is None:
        b = conn.backup = Backup(conn, log)
    b.handle(framing, cmd, body)
    return True
