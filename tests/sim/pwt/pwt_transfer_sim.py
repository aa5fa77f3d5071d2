"""The PWT simulator's export and setup connections (imported by pwt_sim.py).

Export (--export): after the login, control requests are answered: 72 with
--devinfo, 48 with a 128-byte overlap block (u32 --overlap-count, u32
--overlap-id, then bytes i & 0xFF), 62 with --size-high and --size-low (or,
with --size-reply-as CMD, the reply to command CMD instead); --ignore CMD
leaves a command unanswered. Once a 63 (start export) and a 0 (channel
selection) have arrived, the frames of the range go out for the selected
channels at socket speed: each access unit of --video as a kind-2 record
whose local date is --recorder-offset seconds ahead of its UTC stamp (DST
flag --dst), with one kind-3 record after it and one kind-16 record per
channel first (--fps paces the units); then the connection is closed.
--close-idle closes the connection after the device-information reply.
  EXPORT conn=<n> start=<6 bytes hex> end=<6 bytes hex> mask=<hex>
  SELECT conn=<n> mask=<hex>
  EXPORTED conn=<n> channel=<c> frames=<f>

Setup (--setup): the kind-17 exchange of a firmware upload, the data written
to --fw-out. 256 is answered with 257 (or --fw-first CMD; 0: not at all), 264 with the value
--fw-block, 258 with the size it carries plus --fw-size-delta (as signed 32
bits), each 260 with 261 value 1 (the first one preceded by 261 value
--fw-ack-first when given), 262 with 263; --fw-drop-after N closes the
connection on the Nth block; with --fw-size-gate PATH the answer to 258
waits (up to 10 s) until PATH exists.
  FWDONE conn=<n> bytes=<b> blocks=<k>
"""

import calendar
import os
import socket
import struct
import time

HEADER = 76


def add_arguments(p):
    p.add_argument("--export", action="store_true")
    p.add_argument("--overlap-count", type=int, default=1)
    p.add_argument("--overlap-id", type=int, default=7)
    p.add_argument("--size-high", type=int, default=2)
    p.add_argument("--size-low", type=int, default=5)
    p.add_argument("--size-reply-as", type=int, default=None)
    p.add_argument("--recorder-offset", type=int, default=9 * 3600)
    p.add_argument("--dst", type=int, default=0)
    p.add_argument("--close-idle", action="store_true")
    p.add_argument("--setup", action="store_true")
    p.add_argument("--fw-out", default="")
    p.add_argument("--fw-first", type=int, default=257)
    p.add_argument("--fw-block", type=int, default=1)
    p.add_argument("--fw-size-delta", type=int, default=0)
    p.add_argument("--fw-ack-first", type=int, default=None)
    p.add_argument("--fw-drop-after", type=int, default=0)
    p.add_argument("--fw-size-gate", default="")


def wanted(args):
    return args.export or args.setup


def serve(conn, log, record):
    """Runs a logged-in connection of either kind until it ends."""
    if conn.a.export:
        Export(conn, log, record).run()
    else:
        Setup(conn, log, record).run()


def rx_line(conn, rec):
    kind, cmd = struct.unpack_from("<II", rec, 8)
    # a data block is logged by its header alone
    shown = rec if len(rec) <= 204 else rec[:HEADER]
    return "RX conn=%d kind=%d cmd=%d len=%d %s" % (conn.n, kind, cmd, len(rec), shown.hex())


class Export:
    def __init__(self, conn, log, record):
        self.c, self.log, self.record = conn, log, record
        self.a = conn.a
        self.range = None
        self.select = None

    def run(self):
        while True:
            rec = self.c.recv_exact(HEADER)
            if rec is None:
                return
            self.log(rx_line(self.c, rec))
            kind, cmd = struct.unpack_from("<II", rec, 8)
            if kind != 5 or cmd in self.a.ignore:
                continue
            if self.answer(cmd, rec):
                return

    def answer(self, cmd, rec):
        a, record = self.a, self.record
        u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
        if cmd in (48, 62, 72):
            if cmd == 62 and a.size_reply_as is not None:
                cmd = a.size_reply_as
            self.c.send(self.reply(cmd), faulty=False)
            if cmd == 72 and a.close_idle:
                self.log("FAULT conn=%d closeidle" % self.c.n)
                self.finish()
                return True
        elif cmd == 63:
            self.range = (bytes(rec[24:30]), bytes(rec[36:42]), u32(20))
            self.log("EXPORT conn=%d start=%s end=%s mask=%x" % (self.c.n, rec[24:30].hex(), rec[36:42].hex(),
                                                                   u32(20)))
        elif cmd == 0:
            self.select = u32(16)
            self.log("SELECT conn=%d mask=%x" % (self.c.n, self.select))
        if self.range is not None and self.select is not None:
            self.transfer()
            self.finish()
            return True
        return False

    def finish(self):
        """Ends the stream; what the client still sends is read, not reset."""
        try:
            self.c.sock.shutdown(socket.SHUT_WR)
            self.c.sock.settimeout(5)
            while self.c.sock.recv(65536):
                pass
        except OSError:
            pass

    def reply(self, cmd):
        a, record = self.a, self.record
        if cmd == 72:
            text = a.devinfo.encode() + b"\0"
            return record(5, 72, {16: 1, 20: len(text)}, text)
        if cmd == 48:
            block = bytearray(i & 0xFF for i in range(128))
            struct.pack_into("<II", block, 0, a.overlap_count, a.overlap_id)
            return record(5, 48, {}, bytes(block))
        if cmd == 62:
            return record(5, 62, {}, struct.pack("<II", a.size_high, a.size_low))
        return record(5, cmd)

    def transfer(self):
        a, record = self.a, self.record
        start, end, _ = self.range
        t0 = calendar.timegm((2000 + start[0], start[1], start[2], start[3], start[4], start[5]))
        t1 = calendar.timegm((2000 + end[0], end[1], end[2], end[3], end[4], end[5]))
        units = self.c.dvr.units.get(100) or []
        channels = [ch for ch in range(32) if self.select & (1 << ch)]
        step = (t1 - t0) / len(units) if units else 0
        # the recorder's dates are its local time; its stamps are UTC
        utc0 = t0 - a.recorder_offset
        for ch in channels:
            self.c.send(record(16, 8, {16: ch, 20: utc0, 24: 0}, b"\0\0\0\0meta"), faulty=False)
        sent = {ch: 0 for ch in channels}
        for i, (au, key) in enumerate(units):
            at = utc0 + i * step
            stamp = int(at)
            micros = int((at - stamp) * 1e6)
            lt = time.gmtime(stamp + a.recorder_offset)
            raw = {56: lt.tm_year - 2000, 57: lt.tm_mon, 58: lt.tm_mday, 59: lt.tm_hour, 72: lt.tm_min,
                   73: lt.tm_sec, 75: 0x40}
            for ch in channels:
                fields = {16: 0 if key else 1, 32: ch, 36: 640, 40: 360, 60: stamp, 64: micros, 68: a.dst}
                if not self.c.send(record(2, len(au), fields, au, raw), faulty=False):
                    return
                prefix = struct.pack("<I", 0x00500100)
                self.c.send(record(3, 164, {16: ch, 20: stamp, 24: micros}, prefix + bytes(160)), faulty=False)
                sent[ch] += 1
            if a.fps > 0:
                time.sleep(1.0 / a.fps)
        for ch in channels:
            self.log("EXPORTED conn=%d channel=%d frames=%d" % (self.c.n, ch, sent[ch]))


class Setup:
    def __init__(self, conn, log, record):
        self.c, self.log, self.record = conn, log, record
        self.a = conn.a
        self.out = None
        self.bytes = 0
        self.blocks = 0

    def reply(self, cmd, fields=None):
        return self.c.send(self.record(17, cmd, fields or {}), faulty=False)

    def run(self):
        try:
            while True:
                rec = self.c.recv_exact(HEADER)
                if rec is None:
                    return
                kind, cmd = struct.unpack_from("<II", rec, 8)
                extra = 0
                if kind == 17 and cmd == 264:
                    extra = 128
                elif kind == 17 and cmd == 260:
                    extra = struct.unpack_from("<I", rec, 44)[0]
                if extra:
                    more = self.c.recv_exact(extra)
                    if more is None:
                        return
                    rec += more
                self.log(rx_line(self.c, rec))
                if kind == 17 and self.step(cmd, rec):
                    return
        finally:
            if self.out:
                self.out.close()

    def step(self, cmd, rec):
        a = self.a
        u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
        if cmd == 256:
            if a.fw_out:
                self.out = open(a.fw_out, "wb")
            if a.fw_first:
                self.reply(a.fw_first)
        elif cmd == 264:
            self.reply(264, {40: a.fw_block})
        elif cmd == 258:
            if a.fw_size_gate:
                # the test changes the file, then opens the gate
                for _ in range(1000):
                    if os.path.exists(a.fw_size_gate):
                        break
                    time.sleep(0.01)
            answered = (u32(40) + a.fw_size_delta) & 0xFFFFFFFF
            self.reply(259, {28: answered})
        elif cmd == 260:
            n = u32(44)
            if self.out:
                self.out.write(rec[HEADER:HEADER + n])
                self.out.flush()
            self.bytes += n
            self.blocks += 1
            if a.fw_drop_after and self.blocks >= a.fw_drop_after:
                self.log("FAULT conn=%d drop" % self.c.n)
                try:
                    self.c.sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return True
            if a.fw_ack_first is not None and self.blocks == 1:
                self.reply(261, {40: a.fw_ack_first})
            self.reply(261, {40: 1})
        elif cmd == 262:
            if self.out:
                self.out.close()
                self.out = None
            self.log("FWDONE conn=%d bytes=%d blocks=%d" % (self.c.n, self.bytes, self.blocks))
            self.reply(263)
        return False
