"""Live commands of the DVR simulator (dvr_sim.py loads this).

Frames file (--live-frames FILE): records of u8 key flag, u32 length
(big-endian), payload; every streaming camera sends them in order, one
round every --live-interval-ms real milliseconds, then stops streaming
(answers go on). Frame k of a round has the time --live-time + 40 k ms.

0x5AA5: 0x0123 ports (--live-ports A,B,C), 0x0306 camera information
(--live-caminfo full | none: an empty body, then 0x0300 answers the first
form | short: 100 bytes), 0x0301 watch start (u32 --live-watch-result;
streaming starts when it is 0), 0x0305 status (the bodies --live-status HEX
in turn, the last repeating; a 32-byte one by default; answered after
--live-status-delay-ms), 0x0303 selection (the first --live-refuse-select
answers are 0x80000000, then 0), 0x0302 stop (an empty answer; streaming
ends). Cameras 0 .. --live-streams - 1 stream, those in --live-second-form
MASK in the second form (0x0380 + n), the others in the first (0x0320 + n).
--live-audio FILE: its bytes in 320-byte pieces (0x0360 + --live-audio-
channel), one per round. --live-text N:TEXT (repeatable): text-in of camera
N after the first round. --live-hostile: before the stream, frames that are
to be dropped (short bodies, a camera past the count, a 20-byte status, an
unterminated text of camera 1 "NOEND").
PC recording: --live-go-file PATH holds the stream (0x5AA5 and 0x55AA) until PATH exists (at
most 20 s); --live-step-ms MS the time step between rounds (40);
--live-gap-at K:MS adds MS to the time from round K on; --live-size-at K
moves every camera to another size from round K on (first form: the next
resolution index; second form: 352 x 288); --live-audio-piece N bytes of
sound per round; --live-text-at K:N:TEXT text-in of camera N at round K
(TEXT may be empty).
0x0135 "cd /tmp/; tar -zxvf /dvr/BackupPlayer.tgz" is answered empty; with --live-player FILE it first copies FILE to
tmp/BackupPlayer.exe in the --files folder.

0x55AA: 0x8114 (u32 1, u32 0, or --live-le-code C: 0, C), 0x100A (three
ports, or 8 bytes with --live-web TEXT: the 0x0003 shell command is then
answered with TEXT), 0x811C (a 24-byte status after --live-status-delay-ms;
the first starts the 0x811D stream of the frames file for the cameras
0 .. --live-streams - 1 in the request's mask, and --live-le-audio FILE in
120-byte sound frames of --live-audio-channel), 0x8119 and 0x811E (each
answered with the next frame of the frames file, H.264 in pieces: payloads
without emulation prevention, piece words nal_ref_idc + 65536 x type; then
frames without picture), 0x8110 and 0x8111.

Hostile 0x5AA5 streams: --live-jump-ms MS adds MS to the time of every odd
round (the DVR's clock jumping one way and back); --live-end close-mid
(after the last round, a camera frame header claiming 1000 body bytes, 10
of them and the end of what is sent; requests are still read) or huge (a header claiming 0x7FFFFFF0 body bytes, then
nothing). --live-interval-ms 0 sends the rounds back to back (a flood).

DVRS: 0x10A1 is answered with a 32-byte frame; 0x1304 MASK starts the
stream of 0x1306 frames (704 x 576, 44 x 36 macroblocks, key frame every
--live-key-every; payload from --live-frames or 40 bytes) for the cameras
of the mask, except that cameras in --dvrs-silent MASK send nothing for
--dvrs-silent-ms real milliseconds; --dvrs-zone N time-zone index;
--dvrs-hostile also sends frames to be dropped (size past the frame,
camera -1, a 100-byte frame); --dvrs-close-after N closes after N frames.
"""

import os
import socket
import struct
import threading
import time


def add_arguments(p):
    p.add_argument("--live-frames")
    p.add_argument("--live-streams", type=int, default=0)
    p.add_argument("--live-second-form", type=lambda s: int(s, 0), default=0)
    p.add_argument("--live-interval-ms", type=float, default=10.0)
    p.add_argument("--live-time", type=int, default=36000000)
    p.add_argument("--live-audio")
    p.add_argument("--live-audio-channel", type=int, default=0)
    p.add_argument("--live-text", action="append", default=[])
    p.add_argument("--live-hostile", action="store_true")
    p.add_argument("--live-ports", default="8016,0,8017")
    p.add_argument("--live-caminfo", choices=["full", "none", "short"], default="full")
    p.add_argument("--live-watch-result", type=lambda s: int(s, 0), default=0)
    p.add_argument("--live-status", action="append", default=[])
    p.add_argument("--live-status-delay-ms", type=float, default=20.0)
    p.add_argument("--live-refuse-select", type=int, default=0)
    p.add_argument("--live-le-code", type=int)
    p.add_argument("--live-le-audio")
    p.add_argument("--live-web")
    p.add_argument("--live-key-every", type=int, default=10)
    p.add_argument("--dvrs-silent", type=lambda s: int(s, 0), default=0)
    p.add_argument("--dvrs-silent-ms", type=float, default=0.0)
    p.add_argument("--dvrs-zone", type=int, default=30)
    p.add_argument("--dvrs-hostile", action="store_true")
    p.add_argument("--dvrs-close-after", type=int, default=0)
    p.add_argument("--live-go-file")
    p.add_argument("--live-player")
    p.add_argument("--live-step-ms", type=int, default=40)
    p.add_argument("--live-gap-at")
    p.add_argument("--live-size-at", type=int, default=-1)
    p.add_argument("--live-audio-piece", type=int, default=320)
    p.add_argument("--live-text-at", action="append", default=[])
    p.add_argument("--live-jump-ms", type=int, default=0)
    p.add_argument("--live-end", choices=["close-mid", "huge"])


def widths():
    return [352 + 16 * i for i in range(64)]


def heights():
    return [240 + 16 * i for i in range(64)]


def camera_info(form, length=None):
    """Video kind 1, permission 1, G.711, 8000 Hz, fps table i x 1000."""
    out = struct.pack(">IIII", 1, 1, 0x40000000, 8000)
    out += b"".join(struct.pack(">I", i * 1000) for i in range(60))
    if form == "second":
        out += b"".join(struct.pack(">H", w) for w in widths())
        out += b"".join(struct.pack(">H", h) for h in heights())
    else:
        out += b"".join(struct.pack(">I", w) for w in widths()[:8])
        out += b"".join(struct.pack(">I", h) for h in heights()[:8])
    return out if length is None else out[:length]


def read_frames(path):
    frames = []
    if not path:
        return frames
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at + 5 <= len(data):
        key = data[at]
        n = struct.unpack_from(">I", data, at + 1)[0]
        frames.append((key, data[at + 5:at + 5 + n]))
        at += 5 + n
    return frames


def split_nals(annexb):
    """(nal_ref_idc, type, payload without header byte and emulation prevention)."""
    out = []
    starts = []
    i = 0
    while i + 3 <= len(annexb):
        if annexb[i:i + 3] == b"\0\0\1":
            starts.append(i + 3)
            i += 3
        else:
            i += 1
    for k, at in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else len(annexb)
        nal = annexb[at:end]
        while k + 1 < len(starts) and nal.endswith(b"\0"):
            nal = nal[:-1]
        if not nal:
            continue
        raw = bytearray()
        zeros = 0
        for b in nal[1:]:
            if zeros >= 2 and b == 3:
                zeros = 0
                continue
            raw.append(b)
            zeros = zeros + 1 if b == 0 else 0
        out.append(((nal[0] >> 5) & 3, nal[0] & 31, bytes(raw)))
    return out


def pieces(annexb):
    """Piece count, piece table and data of a 0x55AA media frame."""
    nals = split_nals(annexb)
    table = b"".join(struct.pack("<II", ref | (kind << 16), len(raw)) for ref, kind, raw in nals)
    return len(nals), table, b"".join(raw for _, _, raw in nals)


class Live:
    def __init__(self, conn):
        self.c = conn
        self.lock = threading.Lock()
        self.streaming = False
        self.stop = threading.Event()
        self.status_index = 0
        self.refused = 0
        self.thread = None
        self.dvrs_mask = 0
        self.le_mask = 0

    def send8(self, form, magic, cmd, body):
        with self.lock:
            self.c.write(struct.pack(form, magic, cmd, len(body)) + body)

    def be(self, cmd, body):
        self.send8(">HHI", 0x5AA5, cmd, body)

    def le(self, cmd, body):
        self.send8("<HHI", 0x55AA, cmd, body)

    def raw(self, data):
        with self.lock:
            self.c.write(data)

    def start(self, target):
        if self.thread is None:
            self.thread = threading.Thread(target=self.guard, args=(target,), daemon=True)
            self.thread.start()

    def guard(self, target):
        try:
            target()
        except (OSError, EOFError):
            pass

    def await_go(self):
        if self.c.a.live_go_file:
            for _ in range(2000):
                if os.path.exists(self.c.a.live_go_file) or self.stop.is_set():
                    break
                time.sleep(0.01)

    # 0x5AA5 stream.
    def stream_be(self):
        a = self.c.a
        frames = read_frames(a.live_frames)
        audio = b""
        if a.live_audio:
            with open(a.live_audio, "rb") as f:
                audio = f.read()
        if a.live_hostile:
            t = struct.pack(">I", a.live_time)
            for cmd, body in [(0x0320, b"\0" * 4), (0x0380, b"\0" * 10),
                              (0x0320 + 31, t + bytes([1, 0, 0, 0]) + b"\0" * 8),
                              (0x0380 + 30, t + b"\0" * 4 + bytes([1]) + b"\0" * 7 + b"\0" * 8),
                              (0x0360, b"\0" * 6), (0x0340, b"\0" * 8),
                              (0x0341, t + b"\0" * 4 + b"NOEND")]:
                self.be(cmd, body)
        self.await_go()
        gap_at, gap = (int(x) for x in a.live_gap_at.split(":")) if a.live_gap_at else (-1, 0)
        texts_at = [(int(k), int(n), text) for k, n, text in (x.split(":", 2) for x in a.live_text_at)]
        piece_size = a.live_audio_piece
        at = 0
        for k, (key, payload) in enumerate(frames):
            if self.stop.is_set():
                return
            t = a.live_time + a.live_step_ms * k + (gap if 0 <= gap_at <= k else 0)
            t += a.live_jump_ms if k % 2 else 0
            moved = 0 <= a.live_size_at <= k
            for n in range(a.live_streams):
                if (a.live_second_form >> n) & 1:
                    w, h = (352, 288) if moved else (704, 576)
                    head = struct.pack(">IHHBBBBB", t, w, h, key, 25, n, 1, 1) + b"\0" * 3
                    self.be(0x0380 + n, head + payload)
                else:
                    head = struct.pack(">IBBBB", t, key, n + (8 if moved else 0), 25, n)
                    self.be(0x0320 + n, head + payload)
            if at < len(audio):
                piece = audio[at:at + piece_size]
                at += piece_size
                self.be(0x0360 + a.live_audio_channel, struct.pack(">II", t, 0) + piece)
            for tk, n, text in texts_at:
                if tk == k:
                    self.be(0x0340 + n, struct.pack(">II", t, 0) + text.encode() + b"\0")
            if k == 0:
                for item in a.live_text:
                    n, text = item.split(":", 1)
                    self.be(0x0340 + int(n), struct.pack(">II", t, 0) + text.encode() + b"\0")
            if a.live_interval_ms > 0:
                time.sleep(a.live_interval_ms / 1000.0)
        if a.live_end == "close-mid":
            # Only our side ends: what the client still sends is read, so
            # the close is a clean one and never a reset.
            with self.lock:
                self.c.write(struct.pack(">HHI", 0x5AA5, 0x0320, 1000) + b"\0" * 10)
                self.c.conn.shutdown(socket.SHUT_WR)
                self.c.write_closed = True
            return
        if a.live_end == "huge":
            self.raw(struct.pack(">HHI", 0x5AA5, 0x0320, 0x7FFFFFF0))
            return
        while at < len(audio) and not self.stop.is_set():
            piece = audio[at:at + 320]
            at += 320
            self.be(0x0360 + a.live_audio_channel, struct.pack(">II", a.live_time, 0) + piece)

    def delayed_le_status(self):
        time.sleep(self.c.a.live_status_delay_ms / 1000.0)
        try:
            self.le(0x811C, struct.pack("<II", 20261219, self.c.a.live_time) + b"\0" * 16)
        except OSError:
            pass

    def status_body(self):
        a = self.c.a
        if not a.live_status:
            return struct.pack(">II", 20261219, a.live_time) + b"\0" * 24
        body = bytes.fromhex(a.live_status[min(self.status_index, len(a.live_status) - 1)])
        self.status_index += 1
        return body

    def delayed_status(self):
        time.sleep(self.c.a.live_status_delay_ms / 1000.0)
        try:
            self.be(0x0305, self.status_body())
        except OSError:
            pass

    def handle_be(self, cmd, body):
        a = self.c.a
        if cmd == 0x0123:
            pa, pb, pc = (int(x) for x in a.live_ports.split(","))
            self.be(cmd, struct.pack(">IIII", 0, pa, pb, pc))
        elif cmd == 0x0306:
            info = {"full": camera_info("second"), "none": b"", "short": camera_info("second", 100)}[a.live_caminfo]
            self.be(cmd, info)
        elif cmd == 0x0300:
            self.be(cmd, camera_info("first"))
        elif cmd == 0x0301:
            self.be(cmd, struct.pack(">I", a.live_watch_result))
            if a.live_watch_result == 0:
                self.start(self.stream_be)
        elif cmd == 0x0305:
            threading.Thread(target=self.delayed_status, daemon=True).start()
        elif cmd == 0x0303:
            refuse = self.refused < a.live_refuse_select
            self.refused += 1
            self.be(cmd, struct.pack(">I", 0x80000000 if refuse else 0))
        elif cmd == 0x0135 and body.split(b"\0", 1)[0] == b"cd /tmp/; tar -zxvf /dvr/BackupPlayer.tgz":
            if a.live_player and a.files:
                os.makedirs(os.path.join(a.files, "tmp"), exist_ok=True)
                with open(a.live_player, "rb") as f, open(os.path.join(a.files, "tmp", "BackupPlayer.exe"), "wb") as g:
                    g.write(f.read())
            self.be(cmd, b"")
        elif cmd == 0x0302:
            self.stop.set()
            self.be(cmd, b"")
        elif cmd in (0x0307, 0x0131, 0x0304, 0x0124, 0x0125, 0x03A0, 0x0138):
            pass  # logged; no answer needed
        else:
            return False
        return True

    def frame8119(self):
        a = self.c.a
        if not hasattr(self, "frames"):
            self.frames = read_frames(a.live_frames)
            self.next = 0
        if self.next >= len(self.frames):
            return struct.pack("<HHIII", 5, 1, 20261219, a.live_time, 0) + bytes(4)
        k = self.next
        self.next += 1
        n, table, data = pieces(self.frames[k][1])
        return struct.pack("<HHIII", 5, 1, 20261219, a.live_time + 40 * k, len(data)) + bytes([n, 0, 0, 0]) + table + data

    def media(self, cmd, channel, k, annexb):
        a = self.c.a
        n, table, data = pieces(annexb)
        return struct.pack("<HHHHIII", channel, 0, 5, 1, 20261219, a.live_time + 40 * k, len(data)) + \
            bytes([n, 0, 0, 0]) + table + data

    def stream_le(self):
        a = self.c.a
        frames = read_frames(a.live_frames)
        audio = b""
        if a.live_le_audio:
            with open(a.live_le_audio, "rb") as f:
                audio = f.read()
        chunks = [audio[i:i + 120] for i in range(0, len(audio), 120)]
        self.await_go()
        for k in range(max(len(frames), len(chunks))):
            if self.stop.is_set():
                return
            if k < len(frames):
                for n in range(min(a.live_streams, 32)):
                    if (self.le_mask >> n) & 1:
                        self.le(0x811D, self.media(0x811D, n, k, frames[k][1]))
            if k < len(chunks):
                head = struct.pack("<HHHHIII", a.live_audio_channel, 1, 5, 1, 20261219, a.live_time + 40 * k,
                                   len(chunks[k]))
                self.le(0x811D, head + chunks[k])
            time.sleep(a.live_interval_ms / 1000.0)

    def handle_le(self, cmd, body):
        a = self.c.a
        if cmd == 0x8119:
            self.le(cmd, self.frame8119())
        elif cmd == 0x811E:
            if not hasattr(self, "frames"):
                self.frames = read_frames(a.live_frames)
                self.next = 0
            if self.next < len(self.frames):
                k = self.next
                self.next += 1
                self.le(cmd, self.media(cmd, 2, k, self.frames[k][1]))
            else:
                self.le(cmd, struct.pack("<HHHHIII", 2, 0, 5, 1, 20261219, a.live_time, 0) + bytes(4))
        elif cmd == 0x8114:
            self.le(cmd, struct.pack("<ii", 1, 0) if a.live_le_code is None else struct.pack("<ii", 0, a.live_le_code))
        elif cmd == 0x100A:
            self.le(cmd, struct.pack("<II", 1, 2) if a.live_web is not None else struct.pack("<III", 9000, 9001, 81))
        elif cmd == 0x0003 and a.live_web is not None:
            self.le(cmd, a.live_web.encode())
        elif cmd == 0x811C:
            self.le_mask = struct.unpack_from("<I", body, 0)[0] if len(body) >= 4 else 0
            threading.Thread(target=self.delayed_le_status, daemon=True).start()
            self.start(self.stream_le)
        elif cmd in (0x8110, 0x8111):
            self.le(cmd, struct.pack("<ii", 1, 0) if cmd == 0x8110 else b"")
        else:
            return False
        return True

    # DVRS stream.
    def dvrs_frame(self, camera, key, payload, k, size=None, total_cut=None):
        a = self.c.a
        frame = bytearray(124)
        frame[0:14] = b"DVRS PACKET1.0"
        n = len(payload) if size is None else size
        frame[60] = n & 0xFF
        frame[61] = (n >> 8) & 0xFF
        frame[62] = ((n >> 16) & 0x0F) | (0 if key else 0x40)
        frame[63] = (camera + 16) & 0x1F
        frame[64] = 36
        frame[65] = 44
        frame[67] = 9 << 4
        t = 3600 * 10 + 40 * k // 1000
        struct.pack_into("<I", frame, 84, (40 * k % 1000) * 1000)
        frame[108], frame[109], frame[110] = 19, 12, 26
        frame[111], frame[112], frame[113] = t % 60, (t // 60) % 60, t // 3600
        frame[118] = a.dvrs_zone
        data = bytes(frame) + payload
        if total_cut is not None:
            data = data[:total_cut]
        head = bytearray(data[:28])
        struct.pack_into("<III", head, 16, len(data), 2, 0x1306)
        return bytes(head) + data[28:]

    def stream_dvrs(self):
        a = self.c.a
        frames = read_frames(a.live_frames) or [(1 if k % a.live_key_every == 0 else 0, bytes(range(40)))
                                                for k in range(1000)]
        started = time.monotonic()
        sent = 0
        if a.dvrs_hostile:
            self.raw(self.dvrs_frame(0, True, b"\0" * 40, 0, size=41))
            self.raw(self.dvrs_frame(-1, True, b"\0" * 40, 0))
            self.raw(self.dvrs_frame(0, True, b"", 0, total_cut=100))
        for k, (key, payload) in enumerate(frames):
            if self.stop.is_set():
                return
            quiet = (time.monotonic() - started) * 1000.0 < a.dvrs_silent_ms
            mask = self.dvrs_mask
            for n in range(32):
                if not (mask >> n) & 1 or n >= a.cameras:
                    continue
                if quiet and (a.dvrs_silent >> n) & 1:
                    continue
                self.raw(self.dvrs_frame(n, bool(key), payload, k))
                sent += 1
                if a.dvrs_close_after and sent >= a.dvrs_close_after:
                    self.c.conn.shutdown(2)
                    return
            time.sleep(a.live_interval_ms / 1000.0)

    def handle_dvrs(self, cmd, frame):
        if cmd == 0x10A1:
            self.raw(b"DVRS PACKET1.0\0\0" + struct.pack("<III", 32, 2, 0x10A1) + b"\0" * 4)
        elif cmd == 0x1304:
            self.dvrs_mask = struct.unpack_from("<I", frame, 28)[0]
            self.start(self.stream_dvrs)
        elif cmd == 0x1307:
            pass
        else:
            return False
        return True


def live(conn):
    if not hasattr(conn, "live"):
        conn.live = Live(conn)
    return conn.live


def handle_be(conn, cmd, body):
    return live(conn).handle_be(cmd, body)


def handle_le(conn, cmd, body):
    return live(conn).handle_le(cmd, body)


def handle_dvrs(conn, cmd, frame):
    return live(conn).handle_dvrs(cmd, frame)
