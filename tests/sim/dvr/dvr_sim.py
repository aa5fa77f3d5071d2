#!/usr/bin/python3
"""DVR simulator: the DVR family of the DVR client library on loopback.

  /usr/bin/python3 dvr_sim.py [--host 127.0.0.1|::1] [--port N] --table HEX [options]

Prints "READY <port>" once it listens (port 0 picks a free one), then one
line per event on stdout:
  CONN <n>                                  a connection was accepted
  RX conn=<n> framing=<le|be|dvrs> cmd=<hex> len=<body bytes> <hex of the frame>
  REJECT conn=<n> framing=<le|be|dvrs|unknown>  a framing this DVR does not speak (closed)
  LOGIN conn=<n> cmd=<c> form=<clear|scrambled> client_type=<t> client_id=<hex> <ok|refused>
  CLOSED conn=<n>

The DVR speaks one framing (--framing le, be or dvrs) and closes any
connection that opens with another. Credentials (--user, --password) are
checked in every login form; scrambled ones are unscrambled with --table
(15 bytes, 30 hexadecimal digits), the library's LoginScrambleTable.

0x55AA (le): 6 model (--model), 0x000A OEM text (--oem), 4 version text
(--version), 0x1001 video standard (--ntsc), 0x1205 names, 0x1010 PTZ names,
2/8/9 login (answer "success", --answer TEXT, or "invalid password" for
wrong credentials), 7 rights (--authority, --absent mask), 0x1300 channel
information (--dvr-name), and the client-id commands 0x0008 MAC (--mac; before the login 8 is the scrambled login),
0xE121 mode (--mode), 0xE120 set mode (answers value + 1 and takes the
mode), 0xE122 client id (answers the text's length; --empty-client-id
answers an empty body).
0x5AA5 (be): 0x0100 login (--be-result N forces the result), 0x0120 device
information (--version, --model, --oem, --dvr-name), 0x0121 channels
(--cameras), 0x0127 audio links, 0x0122 counts.
DVRS: the 300-byte login, answered with --dvrs-answer (1 when the
credentials match, else 2), --cameras, --pal, --dvrs-flag.

0x5AA5 motion commands: 0xFF20 (answers the two words it got) and 0x0102
keep-alive (an empty 0x0102).
I/O box commands (0x55AA): 0xE103 input description (--ubox-inputs
"kind:value:name,..."), 0xE107 relay description (--ubox-relays
"name,..."), 0xE101 "as" value (--ubox-as), 0xE102 input mask (--ubox-di),
0xE106 relay mask (--ubox-relay-mask; 0xE105 index,on switches a bit),
0xE100 set "as" (takes the value, answers value and value + 1);
--ubox-fault count40 (input count byte 40), unterminated (the last input
name without its NUL, at the end of the reply), short (one entry fewer than
the count says).
--unanswered HEX,HEX... never answers those commands.

LAN discovery: --pnp KIND:TEXT (repeatable) also opens a UDP socket on the
same host, printed as "UDP <port>" before READY; every datagram that comes
is logged as "UDPRX <hex>" and answered, to its sender, with the scripted
datagrams in order: KIND 0130 or 0131 is a datagram of that command with
TEXT and a NUL, "fill" one of exactly 1000 bytes (command 0x0130, TEXT
padded with "x", no NUL).

File commands (both framings) over the folder --files DIR: a DVR path
names DIR/<path without its leading "/"> (never outside DIR); open 0x0200/0x0100 ("fname:%s mode:r|w";
answers "success size:N", --no-size leaves out "size:", a missing file or
--refuse-open answers "failed"), read 0x0202/0x0102, write 0x0203/0x0103
(answers the count written), close 0x0201/0x0101 (answers "success", or
--close-answer TEXT after a write), information 0x0205/0x000B (CRC-32 and
size; 0 and 0 for a missing file). Before it answers a block request it
waits (up to 5 s) for the next request and logs
  AHEAD conn=<n> cmd=<hex> ahead=<0|1>
(a short write block is the last and is answered at once).

Firmware commands: 0x55AA 0x0010 announce (an empty reply), 0x0011 finish
("success" or --fwr-finish TEXT), 0x0012 cancel and 0x0001 keep-alive
(empty replies); 0x5AA5 0x0220 announce (u32 --fwr-announce, 0), 0x0221
finish (u32 result, u32 detail from --fwr-result R,D, "0,0"), 0x0222 cancel
(empty). The upload itself is the file commands' "/dvr/fwr.tmp".

Search commands (sim_search.py): --search-folder DIR and its options.
Playback commands (sim_play.py): --play-slots and its options.
Backup commands (sim_backup.py): --backup-days N or --backup-folder DIR.
Remote-setup commands (0x1312, 0x1311, 0x0600, 0x0601): sim_setup.py.
Live commands and streams of all three framings: sim_live.py.

Misbehaviour on request: --hostile 0120|0121|1010|1300 sends that reply
with lengths past its body, stride 0, or a 100-byte body; --fault
magic|oversize|closemid (the first reply: wrong magic, a 2 GiB length, or
10 of 100 body bytes and a close), onebyte (every reply one byte per
write), silent (nothing is ever answered), short (binary reply bodies cut to
half).
"""

import argparse
import os
import queue
import select
import socket
import struct
import sys
import threading
import time
import zlib

import sim_backup
import sim_play
import sim_search
import sim_setup
import sim_live

OUT_QUEUE = queue.Queue()


def log(line):
    # Through one writer thread: a test that reads the log only after a
    # long exchange (a whole upload in hex) must not stall the DVR.
    OUT_QUEUE.put(line)


def write_log():
    while True:
        line = OUT_QUEUE.get()
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def pack_version(text):
    parts = [int(p) for p in text.split(".")[:4] if p.isdigit()]
    parts += [0] * (4 - len(parts))
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]


def field(text, size):
    raw = text.encode("utf-8")[:size]
    return raw + b"\0" * (size - len(raw))


class Connection:
    def __init__(self, args, conn, n):
        self.a = args
        self.conn = conn
        self.n = n
        self.table = bytes.fromhex(args.table)
        self.replies = 0
        self.mode = args.mode
        self.logged_in = False
        self.ubox_as = args.ubox_as
        self.relay_mask = args.ubox_relay_mask
        self.file = None
        self.file_mode = None
        self.wrote = False

    def unscramble(self, data):
        return bytes(b ^ self.table[i % 15] for i, b in enumerate(data))

    # Writing, with the faults that bend it.
    def write(self, data):
        if getattr(self, "write_closed", False):
            return
        if self.a.fault == "onebyte":
            for i in range(len(data)):
                self.conn.sendall(data[i:i + 1])
                time.sleep(0.0005)
        else:
            self.conn.sendall(data)

    def reply_le(self, cmd, body, binary=True):
        self.reply8(struct.pack("<HHI", 0x55AA, cmd, len(body)), "<HHI", 0x55AA, cmd, body, binary)

    def reply_be(self, cmd, body, binary=True):
        self.reply8(struct.pack(">HHI", 0x5AA5, cmd, len(body)), ">HHI", 0x5AA5, cmd, body, binary)

    def reply8(self, header, form, magic, cmd, body, binary):
        if self.a.fault == "silent":
            return
        first = self.replies == 0
        self.replies += 1
        if binary and self.a.fault == "short":
            body = body[:len(body) // 2]
            header = struct.pack(form, magic, cmd, len(body))
        if first and self.a.fault == "magic":
            header = bytes([header[1], header[0]]) + header[2:]
        elif first and self.a.fault == "oversize":
            header = struct.pack(form, magic, cmd, 0x7FFFFFF0)
        elif first and self.a.fault == "closemid":
            self.write(struct.pack(form, magic, cmd, 100) + bytes(10))
            raise EOFError
        self.write(header + body)

    # One connection: the framing is told by its first two bytes.
    def run(self):
        head = recv_exact(self.conn, 2)
        framing = {b"\xaa\x55": "le", b"\x5a\xa5": "be", b"DV": "dvrs"}.get(head, "unknown")
        if framing != self.a.framing:
            log("REJECT conn=%d framing=%s" % (self.n, framing))
            return
        while True:
            if framing == "dvrs":
                rest = recv_exact(self.conn, 26)
                frame = head + rest
                total = struct.unpack_from("<I", frame, 16)[0]
                frame += recv_exact(self.conn, max(0, total - 28))
                cmd = struct.unpack_from("<I", frame, 24)[0]
                log("RX conn=%d framing=dvrs cmd=%04x len=%d %s" % (self.n, cmd, len(frame) - 28, frame.hex()))
                self.dvrs(cmd, frame)
            else:
                rest = recv_exact(self.conn, 6)
                form = "<HHI" if framing == "le" else ">HHI"
                _, cmd, length = struct.unpack(form, head + rest)
                body = recv_exact(self.conn, length)
                log("RX conn=%d framing=%s cmd=%04x len=%d %s" % (self.n, framing, cmd, length,
                                                                (head + rest + body).hex()))
                if framing == "le":
                    self.le(cmd, body)
                else:
                    self.be(cmd, body)
            head = recv_exact(self.conn, 2)

    def credentials_ok(self, user, password):
        return user == self.a.user and password == self.a.password

    def login_text(self, cmd, text, form):
        fields = dict(p.split(":", 1) for p in text.split(" ") if ":" in p)
        ok = self.credentials_ok(fields.get("id"), fields.get("pwd"))
        log("LOGIN conn=%d cmd=%d form=%s client_type=%s client_id=%s %s" % (
            self.n, cmd, form, fields.get("client_type", "-"), fields.get("client_id", "-"),
            "ok" if ok else "refused"))
        answer = self.a.answer if self.a.answer is not None else ("success" if ok else "invalid password")
        self.logged_in = answer == "success"
        self.reply_le(2, answer.encode() + b"\0", binary=False)

    def names_body(self, stride, names, ptz=False):
        if self.a.hostile == "1010" and ptz:
            stride = 0
        body = bytes([self.a.cameras & 0xFF, stride])
        if stride:
            for i in range(self.a.cameras):
                body += field(names(i), stride - 1) + b"\0"
        return body

    def cam_name(self, i):
        return "Cam%d" % (i + 1)

    def ptz_names(self, i):
        return "NONE" if i % 2 == 0 else "PELCO-D"

    def le(self, cmd, body):
        a = self.a
        if sim_search.handle(self, "le", cmd, body, log) or sim_backup.handle(self, "le", cmd, body, log) or \
                sim_play.handle(self, "le", cmd, body, log):
            return
        if cmd in a.unanswered:
            return
        if sim_setup.handle_le(self, cmd, body):
            return
        if sim_live.handle_le(self, cmd, body):
            return
        if 0xE100 <= cmd <= 0xE107:
            self.ubox(cmd, body)
            return
        if cmd in (0x0010, 0x0011, 0x0012, 0x0001):
            answer = (a.fwr_finish.encode() + b"\0") if cmd == 0x0011 else b""
            self.reply_le(cmd, answer, binary=False)
            return
        if self.a.files and cmd in FILE_LE:
            self.files(FILE_LE[cmd], cmd, body, self.reply_le, "<")
            return
        if cmd == 6:
            self.reply_le(6, a.model.encode(), binary=False)
        elif cmd == 0x000A:
            self.reply_le(0x000A, a.oem.encode(), binary=False)
        elif cmd == 4:
            self.reply_le(4, a.version.encode() + b"\0", binary=False)
        elif cmd == 0x1001:
            self.reply_le(0x1001, struct.pack("<I", a.ntsc))
        elif cmd == 0x1205:
            which = struct.unpack_from("<I", body)[0] if len(body) >= 4 else 0
            if which == 1:
                self.reply_le(0x1205, self.names_body(16, self.cam_name))
            else:
                self.reply_le(0x1205, bytes(a.cameras))
        elif cmd == 0x1010:
            self.reply_le(0x1010, self.names_body(16, self.ptz_names, ptz=True))
        elif cmd == 2:
            self.login_text(2, body.split(b"\0", 1)[0].decode("latin-1"), "clear")
        elif cmd == 0x0008 and self.logged_in:
            self.reply_le(0x0008, a.mac.encode() + b"\0", binary=False)
        elif cmd in (8, 9):
            self.login_text(cmd, self.unscramble(body).decode("latin-1"), "scrambled")
        elif cmd == 7:
            mask = ((1 << a.cameras) - 1) & ~a.absent
            self.reply_le(7, struct.pack("<II", a.authority, mask & 0xFFFFFFFF))
        elif cmd == 0x1300:
            if a.hostile == "1300":
                out = struct.pack("<III", a.ntsc, a.absent, 0) + field(a.dvr_name, 32)
                out += field(self.cam_name(0), 32)
                out = (out + field(self.cam_name(1), 32))[:100]
            else:
                out = struct.pack("<III", a.ntsc, a.absent, 0) + field(a.dvr_name, 32)
                out += b"".join(field(self.cam_name(i), 32) for i in range(16))
                out += b"".join(field(self.ptz_names(i), 32) for i in range(16))
            self.reply_le(0x1300, out)
        elif cmd == 0xE121:
            self.reply_le(0xE121, struct.pack("<I", self.mode))
        elif cmd == 0xE120:
            mode, value = struct.unpack_from("<ii", body) if len(body) >= 8 else (0, 0)
            self.mode = mode
            self.reply_le(0xE120, struct.pack("<Ii", 0, value + 1))
        elif cmd == 0xE122:
            if a.empty_client_id:
                self.reply_le(0xE122, b"")
            else:
                self.reply_le(0xE122, struct.pack("<I", len(body.split(b"\0", 1)[0])))

    def ubox(self, cmd, body):
        a = self.a
        if cmd == 0xE103:
            entries = [e.split(":", 2) for e in a.ubox_inputs.split(",") if e]
            count = 40 if a.ubox_fault == "count40" else len(entries)
            out = bytes([count])
            if a.ubox_fault == "short":
                entries = entries[:-1]
            for i, (kind, value, name) in enumerate(entries):
                out += bytes([int(kind) & 0xFF, int(value) & 0xFF]) + name.encode()
                if not (a.ubox_fault == "unterminated" and i == len(entries) - 1):
                    out += b"\0"
            self.reply_le(cmd, out, binary=False)
        elif cmd == 0xE107:
            names = [n for n in a.ubox_relays.split(",") if n]
            self.reply_le(cmd, bytes([len(names)]) + b"".join(n.encode() + b"\0" for n in names), binary=False)
        elif cmd == 0xE101:
            self.reply_le(cmd, struct.pack("<i", self.ubox_as))
        elif cmd == 0xE102:
            self.reply_le(cmd, struct.pack("<I", a.ubox_di))
        elif cmd == 0xE106:
            self.reply_le(cmd, struct.pack("<I", self.relay_mask))
        elif cmd == 0xE105:
            index, on = struct.unpack_from("<II", body) if len(body) >= 8 else (0, 0)
            if index < 32:
                self.relay_mask = (self.relay_mask | (1 << index)) if on else (self.relay_mask & ~(1 << index))
            self.reply_le(cmd, b"")
        elif cmd == 0xE100:
            value = struct.unpack_from("<i", body)[0] if len(body) >= 4 else 0
            self.ubox_as = value
            self.reply_le(cmd, struct.pack("<ii", value, value + 1))

    def be(self, cmd, body):
        a = self.a
        if sim_search.handle(self, "be", cmd, body, log) or sim_backup.handle(self, "be", cmd, body, log) or \
                sim_play.handle(self, "be", cmd, body, log):
            return
        if cmd in a.unanswered:
            return
        if sim_setup.handle_be(self, cmd, body):
            return
        if sim_live.handle_be(self, cmd, body):
            return
        if cmd == 0x0220:
            self.reply_be(cmd, struct.pack(">I", a.fwr_announce))
            return
        if cmd == 0x0221:
            r, d = (int(x, 0) for x in a.fwr_result.split(","))
            self.reply_be(cmd, struct.pack(">Ii", r, d))
            return
        if cmd == 0x0222:
            self.reply_be(cmd, b"")
            return
        if self.a.files and cmd in FILE_BE:
            self.files(FILE_BE[cmd], cmd, body, self.reply_be, ">")
            return
        if cmd == 0xFF20:
            x, y = struct.unpack_from(">II", body) if len(body) >= 8 else (0, 0)
            self.reply_be(0xFF20, struct.pack(">II", x, y))
            return
        if cmd == 0x0102:
            self.reply_be(0x0102, b"")
            return
        if cmd == 0x0100:
            tag, kind, client, lu, lp = struct.unpack_from(">IIIII", body)
            user = self.unscramble(body[20:20 + lu]).decode("latin-1")
            password = self.unscramble(body[20 + lu:20 + lu + lp]).decode("latin-1")
            ok = tag == 0x01000005 and self.credentials_ok(user, password)
            log("LOGIN conn=%d cmd=256 form=scrambled client_type=%d client_id=%08x %s" % (
                self.n, kind, client, "ok" if ok else "refused"))
            result = a.be_result if a.be_result is not None else (0 if ok else 1)
            self.reply_be(0x0100, struct.pack(">III", result, a.login_word, a.authority))
        elif cmd == 0x0120:
            model, oem, name = a.model.encode(), a.oem.encode(), a.dvr_name.encode("utf-8")
            lm = len(model)
            if a.hostile == "0120":
                lm = 200  # past the end of the body
            out = struct.pack(">III", pack_version(a.version), 7, 9) + bytes([lm, len(oem), len(name)])
            out += model + (b"" if a.hostile == "0120" else oem + name)
            self.reply_be(0x0120, out)
        elif cmd == 0x0121:
            n = a.cameras
            names = [self.cam_name(i).encode() for i in range(n)]
            ptz = [b"" if i % 2 == 0 else b"PELCO-D" for i in range(n)]
            out = struct.pack(">III", n, 0, a.absent)
            lengths = bytes(len(x) for x in names) + bytes(len(x) for x in ptz)
            if a.hostile == "0121":
                lengths = bytes([250] * (2 * n))
            out += lengths + b"".join(names) + b"".join(ptz)
            self.reply_be(0x0121, out)
        elif cmd == 0x0127:
            links = [(a.cameras - 1 - i) if a.cameras else 0 for i in range(min(a.cameras, 4))]
            self.reply_be(0x0127, struct.pack(">I", len(links)) + b"".join(struct.pack(">I", x) for x in links))
        elif cmd == 0x0122:
            self.reply_be(0x0122, bytes([0, 2, 0, 0, 3, 5, 0, 0, 0, 0, 6, 4]))

    def dvr_file(self, text):
        """The local name of a DVR path, or None when it would leave the folder."""
        root = os.path.realpath(self.a.files)
        name = os.path.realpath(os.path.join(root, text.lstrip("/")))
        return name if name.startswith(root + os.sep) else None

    def next_request_waiting(self):
        ready, _, _ = select.select([self.conn], [], [], 5.0)
        return bool(ready) and len(self.conn.recv(1, socket.MSG_PEEK)) == 1

    def files(self, op, cmd, body, reply, order):
        a = self.a
        # The last write block (a short one) and the memory fetch's single
        # read have nothing after them.
        wanted = struct.unpack(order + "I", body[:4])[0] if len(body) >= 4 else 0
        if (op == "write" and len(body) == 32768) or (op == "read" and wanted == 32768):
            log("AHEAD conn=%d cmd=%04x ahead=%d" % (self.n, cmd, 1 if self.next_request_waiting() else 0))
        text = body.split(b"\0", 1)[0].decode("latin-1")
        if op == "open":
            fields = dict(p.split(":", 1) for p in text.split(" ") if ":" in p)
            name = self.dvr_file(fields.get("fname", ""))
            mode = fields.get("mode")
            self.close_file()
            try:
                if a.refuse_open or name is None or mode not in ("r", "w"):
                    raise OSError
                if mode == "w":
                    os.makedirs(os.path.dirname(name), exist_ok=True)
                self.file = open(name, "rb" if mode == "r" else "wb")
                self.file_mode = mode
                self.wrote = False
            except OSError:
                reply(cmd, b"failed\0", binary=False)
                return
            answer = "success"
            if mode == "r" and not a.no_size:
                answer += " size:%d" % os.fstat(self.file.fileno()).st_size
            reply(cmd, answer.encode() + b"\0", binary=False)
        elif op == "read":
            data = self.file.read(wanted) if self.file and self.file_mode == "r" else b""
            reply(cmd, data, binary=False)
        elif op == "write":
            count = 0
            if self.file and self.file_mode == "w":
                self.file.write(body)
                self.wrote = True
                count = len(body)
            reply(cmd, struct.pack(order + "I", count))
        elif op == "close":
            wrote = self.file_mode == "w"
            self.close_file()
            answer = a.close_answer if wrote and a.close_answer is not None else "success"
            reply(cmd, answer.encode() + b"\0", binary=False)
        elif op == "info":
            name = self.dvr_file(text)
            crc = size = 0
            if name and os.path.isfile(name):
                with open(name, "rb") as f:
                    data = f.read()
                crc, size = zlib.crc32(data) & 0xFFFFFFFF, len(data)
            reply(cmd, struct.pack(order + "II", crc, size))

    def close_file(self):
        if self.file:
            self.file.close()
        self.file = None
        self.file_mode = None

    def dvrs(self, cmd, frame):
        a = self.a
        if sim_live.handle_dvrs(self, cmd, frame):
            return
        if cmd != 0x1001:
            return
        user = frame[28:156].split(b"\0", 1)[0].decode("latin-1")
        password = frame[156:284].split(b"\0", 1)[0].decode("latin-1")
        ok = self.credentials_ok(user, password)
        log("LOGIN conn=%d cmd=4097 form=clear client_type=- client_id=- %s" % (self.n, "ok" if ok else "refused"))
        answer = a.dvrs_answer if a.dvrs_answer is not None else (1 if ok else 2)
        body = bytearray(64 - 28)
        struct.pack_into("<I", body, 0, answer)
        body[4] = a.cameras & 0xFF
        body[5] = 1 if a.pal else 0
        body[56 - 28] = 4 if a.dvrs_flag else 0
        header = b"DVRS PACKET1.0\0\0" + struct.pack("<III", 64, 2, 0x1001)
        if a.fault != "silent":
            self.write(header + bytes(body))


FILE_LE = {0x0100: "open", 0x0101: "close", 0x0102: "read", 0x0103: "write", 0x000B: "info"}
FILE_BE = {0x0200: "open", 0x0201: "close", 0x0202: "read", 0x0203: "write", 0x0205: "info"}


def serve(args, conn, n):
    log("CONN %d" % n)
    try:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        Connection(args, conn, n).run()
    except (EOFError, OSError, struct.error):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass
        log("CLOSED conn=%d" % n)


def pnp_datagram(kind, text):
    raw = text.encode("utf-8")
    if kind == "fill":
        raw = (raw + b"x" * 992)[:992]
        return struct.pack(">HHI", 0x5AA5, 0x0130, len(raw)) + raw
    return struct.pack(">HHI", 0x5AA5, int(kind, 16), len(raw) + 1) + raw + b"\0"


def serve_pnp(args, udp):
    while True:
        data, sender = udp.recvfrom(2048)
        log("UDPRX %s" % data.hex())
        for item in args.pnp:
            kind, text = item.split(":", 1)
            udp.sendto(pnp_datagram(kind, text), sender)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--table", required=True)
    p.add_argument("--framing", choices=["le", "be", "dvrs"], default="le")
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="1234")
    p.add_argument("--model", default="WM16")
    p.add_argument("--version", default="1.0.2.3")
    p.add_argument("--oem", default="OEM-T")
    p.add_argument("--dvr-name", default="Lobby DVR")
    p.add_argument("--cameras", type=int, default=16)
    p.add_argument("--absent", type=lambda s: int(s, 0), default=0)
    p.add_argument("--authority", type=lambda s: int(s, 0), default=0xF)
    p.add_argument("--ntsc", type=int, default=1)
    p.add_argument("--answer")
    p.add_argument("--be-result", type=lambda s: int(s, 0))
    p.add_argument("--dvrs-answer", type=int)
    p.add_argument("--pal", action="store_true")
    p.add_argument("--dvrs-flag", action="store_true")
    p.add_argument("--mac", default="00:11:22:33:44:55")
    p.add_argument("--mode", type=int, default=3)
    p.add_argument("--empty-client-id", action="store_true")
    p.add_argument("--hostile", choices=["0120", "0121", "1010", "1300"])
    p.add_argument("--fault", choices=["magic", "oversize", "closemid", "onebyte", "silent", "short"])
    p.add_argument("--ubox-inputs", default="1:5:Door,2:6:Window")
    p.add_argument("--ubox-relays", default="Siren,Light")
    p.add_argument("--ubox-as", type=lambda s: int(s, 0), default=0)
    p.add_argument("--ubox-di", type=lambda s: int(s, 0), default=0)
    p.add_argument("--ubox-relay-mask", type=lambda s: int(s, 0), default=0)
    p.add_argument("--ubox-fault", choices=["count40", "unterminated", "short"])
    p.add_argument("--unanswered", type=lambda s: {int(x, 16) for x in s.split(",") if x}, default=set())
    p.add_argument("--pnp", action="append", default=[])
    p.add_argument("--files")
    p.add_argument("--no-size", action="store_true")
    p.add_argument("--refuse-open", action="store_true")
    p.add_argument("--close-answer")
    p.add_argument("--fwr-finish", default="success")
    p.add_argument("--fwr-announce", type=int, default=0)
    p.add_argument("--fwr-result", default="0,0")
    sim_search.add_arguments(p)
    sim_play.add_arguments(p)
    sim_backup.add_arguments(p)
    sim_setup.add_arguments(p)
    sim_live.add_arguments(p)
    args = p.parse_args()
    threading.Thread(target=write_log, daemon=True).start()
    if len(bytes.fromhex(args.table)) != 15:
        sys.exit("--table takes 15 bytes")

    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.host, args.port))
    server.listen(16)
    if args.pnp:
        udp = socket.socket(family, socket.SOCK_DGRAM)
        udp.bind((args.host, 0))
        log("UDP %d" % udp.getsockname()[1])
        threading.Thread(target=serve_pnp, args=(args, udp), daemon=True).start()
    log("READY %d" % server.getsockname()[1])
    n = 0
    while True:
        conn, _ = server.accept()
        n += 1
        threading.Thread(target=serve, args=(args, conn, n), daemon=True).start()


if __name__ == "__main__":
    main()
