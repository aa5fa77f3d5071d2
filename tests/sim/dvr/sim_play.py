"""Playback commands of the DVR simulator.

0x5AA5: 0x0480 start, 0x0482 control, 0x0483 next block, 0x0484 step,
0x0102 keep-alive; frames 0x0460+channel (16-byte header). 0x55AA modes 2
and 3: 0x8150 start, 0x8152..0x8159 controls, 0x8155 blocks, 0x0001.

The recording is the frames a generator backup folder holds for the slots
given (--play-slots, as in dvrdb_gen's "folder" layout: cameras 0 and 1,
key frames at seconds 5 and 6 of each 10-minute slot); every request is
logged by the simulator with its body (RX lines), every block as PLAYTX.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "dvrdb"))
import dvrdb_gen  # noqa: E402

BE_CMDS = {0x0480, 0x0482, 0x0483, 0x0484, 0x0102}
LE_CMDS = {0x8150, 0x8152, 0x8153, 0x8154, 0x8155, 0x8156, 0x8158, 0x8159, 0x0001}
DATE = 20261219


def add_arguments(p):
    p.add_argument("--play-slots", help="slots of the recording, e.g. 0,1")
    p.add_argument("--play-status", type=lambda s: int(s, 0), default=0)
    # Protocol mode 2 blocks (NAL pieces) and G.711 sound after each block.
    p.add_argument("--play-mode2", action="store_true")
    # Hostile answers: a 0x0483 of 12 bytes, a 0x0480 answer without its
    # stream information, video frames cut inside their header, mode-3
    # records whose length runs past their block.
    p.add_argument("--play-fault", choices=["shortreport", "noinfo", "shortheader", "pastblock"])
    # A recording whose pictures change size at MS: the answer to a seek
    # (0x0482 with mask 2) carries the stream information of where it lands.
    p.add_argument("--play-seek-info", type=int, default=None)


def frames_of(slots):
    aus = dvrdb_gen.access_units()
    src = open(dvrdb_gen.H264, "rb").read()
    out = []
    for s in slots:
        t = s * 600 + 5
        for c in (0, 1):
            for j in range(2):
                off, ln = aus[(j + c) % len(aus)]
                out.append(((t + j) * 1000, c, src[off:off + ln]))
    out.sort(key=lambda f: (f[0], f[1]))
    return out


def split_nals(au):
    """(nal_ref_idc, type, RBSP) of each NAL unit of an Annex B access unit."""
    out = []
    starts = []
    i = 0
    while True:
        i = au.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    for k, st in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else len(au)
        nal = au[st:end].rstrip(b"\x00") if k + 1 < len(starts) else au[st:end]
        if not nal:
            continue
        rbsp = bytearray()
        zeros = 0
        for b in nal[1:]:
            if zeros >= 2 and b == 3:
                zeros = 0
                continue
            zeros = zeros + 1 if b == 0 else 0
            rbsp.append(b)
        out.append(((nal[0] >> 5) & 3, nal[0] & 0x1F, bytes(rbsp)))
    return out


class Play:
    def __init__(self, conn, log):
        self.c = conn
        self.log = log
        self.frames = frames_of([int(x) for x in conn.a.play_slots.split(",") if x != ""])
        self.pos = 0
        self.rate = 0
        self.shown = 0xFFFFFFFF
        self.date = 0

    def cams(self):
        return self.c.a.cameras

    # The frames due in the next second of the play direction.
    def due(self):
        if self.rate == 0:
            return []
        if self.rate > 0:
            end = self.pos + 1000 * self.rate // 1000
            got = [f for f in self.frames if self.pos <= f[0] < end]
        else:
            end = self.pos + 1000 * self.rate // 1000
            got = [f for f in reversed(self.frames) if end < f[0] <= self.pos]
        self.pos = end
        return [f for f in got if (self.shown >> f[1]) & 1 and f[1] < self.cams()]

    def step(self, direction):
        if direction >= 0:
            got = [f for f in self.frames if f[0] > self.pos]
            got = got[:1]
        else:
            got = [f for f in reversed(self.frames) if f[0] < self.pos][:1]
        if got:
            t = got[0][0]
            self.pos = t
            return [f for f in self.frames if f[0] == t and (self.shown >> f[1]) & 1 and f[1] < self.cams()]
        return []

    def nodata(self):
        have = {f[1] for f in self.frames if abs(f[0] - self.pos) <= 2000}
        return 0xFFFFFFFF & ~sum(1 << c for c in have)

    def stream_info(self):
        info = [0] * 80
        info[0] = 2
        info[2] = 1 << 30
        info[3] = 8000
        first = 1280 if self.c.a.play_seek_info is not None and self.pos >= self.c.a.play_seek_info else 352
        info[64:72] = [first, 704, 704, 352, 0, 0, 0, 0]
        info[72:80] = [288, 576, 288, 240, 0, 0, 0, 0]
        return struct.pack(">80I", *info)

    # 0x5AA5.
    def send_frame_be(self, f):
        t, c, data = f
        hdr = struct.pack(">IHHBBBBBBBB", t, 640, 360, 1, 0, 0, 2, 0, 1, 0, 0)
        whole = hdr[:10] if self.c.a.play_fault == "shortheader" else hdr + data
        self.c.reply_be(0x0460 + c, whole)
        self.log("PLAYTX cmd=%04x time=%d len=%d" % (0x0460 + c, t, len(whole)))

    def report_be(self, cmd):
        body = struct.pack(">IIIi", self.nodata(), DATE, self.pos, self.rate)
        if self.c.a.play_status:
            body += struct.pack(">I", self.c.a.play_status)
        if self.c.a.play_fault == "shortreport":
            body = body[:12]
        self.c.reply_be(cmd, body)

    def be(self, cmd, body):
        w = [struct.unpack_from(">I", body, i)[0] for i in range(0, len(body) - len(body) % 4, 4)]
        if cmd == 0x0480:
            self.date, self.pos, self.rate = w[0], w[1], struct.unpack(">i", body[8:12])[0]
            rec = b"" if self.c.a.play_fault == "noinfo" else self.stream_info()
            self.c.reply_be(0x0480, struct.pack(">II", 0, 0) + rec)
        elif cmd == 0x0482:
            mask = w[0]
            if mask & 1:
                self.rate = struct.unpack(">i", body[4:8])[0]
            if mask & 2:
                self.pos = w[2]
            if mask & 4:
                self.shown = w[3]
            answer = struct.pack(">I", mask) + bytes(24)
            if mask & 2 and self.c.a.play_seek_info is not None:
                answer += self.stream_info()
            self.c.reply_be(0x0482, answer)
        elif cmd == 0x0483:
            for f in self.due():
                self.send_frame_be(f)
            self.report_be(0x0483)
        elif cmd == 0x0484:
            for f in self.step(struct.unpack(">i", body[:4])[0]):
                self.send_frame_be(f)
            self.rate = 0
            self.report_be(0x0484)
        elif cmd == 0x0102:
            self.c.reply_be(0x0102, b"")
        return True

    # 0x55AA, mode 3 blocks (frame records with a 72-byte header).
    def block_le(self, frames):
        recs = b""
        for t, c, data in frames:
            size = (72 + len(data) + 3) & ~3
            hdr = bytearray(72)
            past = 0xFFFFF0 if self.c.a.play_fault == "pastblock" else size
            struct.pack_into("<I", hdr, 0, past | (c << 24))
            hdr[8] = len(data) & 0xFF
            hdr[9] = (len(data) >> 8) & 0xFF
            hdr[10] = (len(data) >> 16) & 0xF  # bits 6..7 zero: a key frame
            hdr[12], hdr[13] = 44, 36  # the stored 704 x 576 stream header
            hdr[15] = 0x90
            recs += bytes(hdr) + data + bytes(size - 72 - len(data))
        t = frames[-1][0] if frames else self.pos
        head = struct.pack("<HHIIi", len(frames), self.nodata() & 0xFFFF, DATE, t, self.rate)
        self.c.reply_le(0x8155, head + recs)
        self.log("PLAYTX cmd=8155 frames=%d time=%d" % (len(frames), t))

    # 0x55AA, mode 2 blocks: a frame word, a descriptor per piece, the
    # pieces (without start codes, header bytes and emulation prevention).
    def block_le2(self, frames):
        recs = b""
        for t, c, data in frames:
            nals = split_nals(data)
            key = [n for n in nals if n[1] in (7, 8, 5)]
            pieces = key[:3] if len(key) >= 3 else [n for n in nals if n[1] == 1][:1]
            if not pieces:
                continue
            recs += struct.pack("<I", len(pieces) | (c << 24))
            for ref, typ, rbsp in pieces:
                recs += struct.pack("<HHI", ref, typ, len(rbsp))
            payload = b"".join(p[2] for p in pieces)
            recs += payload + bytes((4 - len(payload) % 4) % 4)
        t = frames[-1][0] if frames else self.pos
        head = struct.pack("<HHIIi", len(frames), self.nodata() & 0xFFFF, DATE, t, self.rate)
        self.c.reply_le(0x8155, head + recs)
        self.c.reply_le(0x815A, struct.pack("<III", DATE, t, 0) + b"\xd5" * 160)
        self.log("PLAYTX cmd=8155 mode=2 frames=%d time=%d" % (len(frames), t))

    def le(self, cmd, body):
        w = [struct.unpack_from("<I", body, i)[0] for i in range(0, len(body) - len(body) % 4, 4)]
        if cmd == 0x8150:
            self.date, self.pos, self.rate = w[0], w[1], struct.unpack("<i", body[8:12])[0]
            self.c.reply_le(0x8150, struct.pack("<I", 0))
        elif cmd == 0x8155:
            # A request or an acknowledgement: while playing, one more block.
            if self.rate:
                (self.block_le2 if self.c.a.play_mode2 else self.block_le)(self.due())
        elif cmd == 0x0001:
            self.c.reply_le(0x0001, b"")
        else:
            if cmd == 0x8152:
                self.pos = w[1]
            elif cmd == 0x8153:
                self.rate = struct.unpack("<i", body[:4])[0]
            elif cmd == 0x8156:
                self.shown = w[0]
            elif cmd == 0x8154:
                got = self.step(struct.unpack("<i", body[:4])[0])
                self.rate = 0
                self.c.reply_le(0x8154, struct.pack("<I", 0))
                self.block_le(got)
                return True
            self.c.reply_le(cmd, struct.pack("<I", 0))
        return True


def handle(conn, framing, cmd, body, log):
    """True when the command was a playback command and has been answered."""
    if conn.a.play_slots is None:
        return False
    if (framing == "be" and cmd not in BE_CMDS) or (framing == "le" and cmd not in LE_CMDS):
        return False
    if cmd in conn.a.unanswered:
        return True
    p = getattr(conn, "play", None)
    if p is None:
        p = conn.play = Play(conn, log)
    return p.be(cmd, body) if framing == "be" else p.le(cmd, body)
