#!/usr/bin/python3
"""Device simulator for the maker-SDK stand-in (platform/zksdkx86): the
stand-in's framed protocol on loopback (zksdkx86.h describes it).

  /usr/bin/python3 zksdkx86_sim.py [--host 127.0.0.1] [--port N] [options]

Prints "READY <port>" once the device listens (port 0 picks a free one);
with --ns-address A also "NS READY A" (name service on A:9991) and
"RELAY READY A" (P2P relay on A:9992), or "NS FAILED <why>" and exits 3.
Then one line per event on stdout:
  HELLO conn=<n> socket=<k> connection=<id> via=<direct|relay>
  RX conn=<n> socket=<k> cmd=<c> sub=<s> ssl=<v> session=<id> len=<bytes> <hex of the block>
  TX conn=<n> socket=<k> code=<hex> len=<bytes>
  NS LOOKUP id=<id> <found|unknown>
  RELAY peer=<id> suffix=<s> <ok|unknown>
  CLOSED conn=<n> socket=<k>
  DROPPED socket=<k> count=<n>
  STREAMED conn=<n> channel=<c> frames=<f>

Commands on stdin, one a line:
  DROP <k>            closes every connection of socket kind k
  EVENT <channel>     a live event (0x80005000) on every EVENT connection
  LIVEEVENT <bits> <channel> <value>
                      a live event with its bits at 36, error 0, the value at
                      44 and the channel at 48, on every EVENT connection

Replies (code = command | 0x80000000, "RESULT" "SUCCESSED", or --result
(default "FAILED") for a command named by --fail), each block 36 header bytes (u32 code, u32 data
length) and its data, the request's offset 0 echoed at 36:
  1 login: session id at 36 (40 bytes), login type at 76, result at 80
    (0 for --user/--password, 5 otherwise); 2 device information (camera
    count --cameras at 816, 14-byte camera entries from 836, --stream-kind
    at 236, --dst-end at 244, --setup-flag sets bit 7 of 200, overlap
    support at 802, --record-range first:last at 804 and 808); 3 media information (count at 36, 444-byte entries
    from 40, stream names "ch<c>-s<s>" at 104 + 44 s); 5 setup block
    (19268 bytes from 36, camera names "Camera <c+1>" at 60 + 296 c);
    36864 channel status (code also at 0); 196608 shell (its text back);
    recorded video, timelines, searches, overlap ids and the backup as
    sim_recorded.py says.
  Scripted per test: --event-states 1,4 answers an event list in one part
    per search state; --put CMD:OFFSET:VALUE writes a u32 into the reply
    to CMD; --short CMD:BYTES cuts that reply to BYTES (length rewritten).
  4096 with 0 at 8 starts live: --frames access units of --video per
    wanted channel (the channels of the last change request, 8 at 8, else
    0) as 0x80001000 packets; 1 at 8 stops it. With --loop N the access
    units repeat at N per second until stopped, each to the channels of the
    connection's last change request (none before one).

With --raw the device port serves no protocol: each connection gets the
access units of --video as raw H.264, --loop (default 25) a second, once,
and is closed (the same capture for a reader such as FFmpeg).
"""

import argparse
import socket
import struct
import sys
import threading
import time

import sim_recorded

OUT = threading.Lock()
NS_PORT = 9991
RELAY_PORT = 9992


def log(line):
    with OUT:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def encode(pairs, block=b""):
    body = struct.pack("<H", len(pairs))
    for k, v in pairs:
        kb, vb = k.encode(), v.encode()
        body += struct.pack("<H", len(kb)) + kb + struct.pack("<H", len(vb)) + vb
    body += struct.pack("<I", len(block)) + bytes(block)
    return struct.pack("<I", len(body)) + body


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(sock):
    head = recv_exact(sock, 4)
    if head is None:
        return None
    (length,) = struct.unpack("<I", head)
    if length > (8 << 20):
        return None
    body = recv_exact(sock, length)
    if body is None:
        return None
    (count,) = struct.unpack_from("<H", body, 0)
    at, pairs = 2, []
    for _ in range(count):
        (kl,) = struct.unpack_from("<H", body, at)
        k = body[at + 2:at + 2 + kl].decode("latin-1")
        at += 2 + kl
        (vl,) = struct.unpack_from("<H", body, at)
        v = body[at + 2:at + 2 + vl].decode("latin-1")
        at += 2 + vl
        pairs.append((k, v))
    (bl,) = struct.unpack_from("<I", body, at)
    return pairs, body[at + 4:at + 4 + bl]


def value(pairs, key, default=""):
    for k, v in pairs:
        if k == key:
            return v
    return default


def reply_block(code, size):
    b = bytearray(max(size, 36))
    struct.pack_into("<II", b, 0, code, len(b) - 36)
    return b


def access_units(data):
    """Annex-B bytes cut into access units (a new one at each parameter set,
    SEI or delimiter after a picture, or at a first slice)."""
    starts = []
    i = 0
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    nals = []
    for n, s in enumerate(starts):
        e = starts[n + 1] - 3 if n + 1 < len(starts) else len(data)
        while e > s and data[e - 1] == 0:
            e -= 1
        nals.append(data[s:e])
    units, cur, had_vcl = [], b"", False
    for nal in nals:
        if not nal:
            continue
        t = nal[0] & 0x1F
        vcl = t in (1, 5)
        first = vcl and len(nal) > 1 and (nal[1] & 0x80)
        if cur and had_vcl and (not vcl or first):
            units.append(cur)
            cur, had_vcl = b"", False
        cur += b"\x00\x00\x00\x01" + nal
        had_vcl = had_vcl or vcl
    if cur:
        units.append(cur)
    return units


class Device:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.conns = {}
        self.count = 0
        self.units = []
        if args.video:
            with open(args.video, "rb") as f:
                self.units = access_units(f.read())

    def add(self, conn):
        with self.lock:
            self.count += 1
            self.conns[self.count] = conn
            return self.count

    def remove(self, n):
        with self.lock:
            self.conns.pop(n, None)

    def of_kind(self, kind):
        with self.lock:
            return [c for c in self.conns.values() if c.kind == kind]


class Conn:
    def __init__(self, dev, sock, via, hello=None):
        self.dev, self.sock, self.via = dev, sock, via
        self.kind = -1
        self.n = dev.add(self)
        self.wlock = threading.Lock()
        self.hello = hello
        self.live_channels = [] if dev.args.loop else [0]
        self.streaming = threading.Event()

    def send(self, pairs, block=b""):
        data = encode(pairs, block)
        try:
            with self.wlock:
                self.sock.sendall(data)
        except OSError:
            return False
        return True

    def drop(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def run(self):
        try:
            hello = self.hello or read_frame(self.sock)
            if hello is None:
                return
            pairs = hello[0]
            self.kind = int(value(pairs, "SOCKET_TYPE", "-1") or -1)
            log("HELLO conn=%d socket=%d connection=%s via=%s" % (self.n, self.kind, value(pairs, "CONNECTION"), self.via))
            self.send([("RESULT", "SUCCESSED")])
            while True:
                f = read_frame(self.sock)
                if f is None:
                    break
                self.request(*f)
        except (OSError, struct.error):
            pass
        finally:
            self.streaming.clear()
            self.dev.remove(self.n)
            log("CLOSED conn=%d socket=%d" % (self.n, self.kind))
            try:
                self.sock.close()
            except OSError:
                pass

    def reply(self, code, block, result="SUCCESSED"):
        a = self.dev.args
        cmd = code & 0x7FFFFFFF
        for spec in a.put:
            c, at, v = (int(x, 0) for x in spec.split(":"))
            if c == cmd and at + 4 <= len(block):
                struct.pack_into("<I", block, at, v & 0xFFFFFFFF)
        for spec in a.short:
            c, n = (int(x, 0) for x in spec.split(":"))
            if c == cmd and n < len(block):
                block = block[:max(n, 36)]
                struct.pack_into("<I", block, 4, len(block) - 36)
        log("TX conn=%d socket=%d code=%08x len=%d" % (self.n, self.kind, code, len(block)))
        self.send([("COMMAND", str(code)), ("RESULT", result)], block)

    def request(self, pairs, block):
        a = self.dev.args
        cmd = int(value(pairs, "COMMAND", "0") or 0)
        log("RX conn=%d socket=%d cmd=%d sub=%s ssl=%s session=%s len=%d %s" % (
            self.n, self.kind, cmd, value(pairs, "SUB_COMMAND", "-"), value(pairs, "USE_SSL", "-"),
            value(pairs, "SESSION_ID"), len(block), block.hex()))
        code = 0x80000000 | cmd
        result = a.result if cmd in a.fail else "SUCCESSED"
        first = struct.unpack_from("<I", block, 0)[0] if len(block) >= 4 else 0
        if sim_recorded.handle(self, cmd, block, code, result):
            return
        if cmd == 1:
            b = reply_block(code, 84)
            user = block[4:36].split(b"\0")[0].decode("latin-1")
            password = block[36:68].split(b"\0")[0].decode("latin-1")
            ok = user == a.user[:32] and password == a.password[:32]
            if ok:
                b[36:36 + len(a.session)] = a.session.encode()
            struct.pack_into("<ii", b, 76, struct.unpack_from("<i", block, 68)[0], 0 if ok else 5)
            self.reply(code, b, result)
        elif cmd == 2:
            b = reply_block(code, 836 + 14 * a.cameras)
            b[236] = a.stream_kind
            if a.setup_flag:
                b[200] |= 0x80
            struct.pack_into("<I", b, 244, a.dst_end)
            b[802] = 1
            struct.pack_into("<II", b, 804, *[int(x) for x in a.record_range.split(":")])
            struct.pack_into("<iiii", b, 816, a.cameras, 0, a.cameras, 1)
            for c in range(a.cameras):
                struct.pack_into("<I", b, 836 + 14 * c, c)
            self.reply(code, b, result)
        elif cmd == 3:
            b = reply_block(code, 40 + 444 * a.cameras)
            struct.pack_into("<I", b, 36, a.cameras)
            for c in range(a.cameras):
                for s in range(8):
                    name = ("ch%d-s%d" % (c, s)).encode()
                    at = 40 + 444 * c + 104 + 44 * s
                    b[at:at + len(name)] = name
            self.reply(code, b, result)
        elif cmd == 5:
            b = reply_block(code, 36 + 19268)
            for c in range(a.cameras):
                name = ("Camera %d" % (c + 1)).encode()
                at = 36 + 60 + 296 * c
                b[at:at + len(name)] = name
            self.reply(code, b, result)
        elif cmd == 4096:
            op = struct.unpack_from("<I", block, 8)[0] if len(block) >= 12 else 0
            if op == 8 and len(block) >= 56:
                n = struct.unpack_from("<I", block, 52)[0]
                self.live_channels = [struct.unpack_from("<I", block, 56 + 96 * i)[0]
                                      for i in range(n) if 56 + 96 * i + 4 <= len(block)]
            elif op == 0 and not self.streaming.is_set():
                self.streaming.set()
                threading.Thread(target=self.stream_loop if a.loop else self.stream, daemon=True).start()
            elif op == 1:
                self.streaming.clear()
        elif cmd in (36864, 196608):
            b = reply_block(code, 36 + (1076 if cmd == 196608 else 48))
            struct.pack_into("<I", b, 36, first)
            if cmd == 36864:
                struct.pack_into("<I", b, 0, code)
            else:
                b[40:40 + 1024] = block[4:1028]
            self.reply(code, b, result)

    def packet(self, channel, unit):
        b = reply_block(0x80001000, 160 + len(unit))
        now = time.time()
        struct.pack_into("<II", b, 40, int(now), int((now % 1) * 1e6))
        struct.pack_into("<iiiii", b, 64, channel, 0, 1, 640, 360)
        struct.pack_into("<i", b, 84, 1)
        b[88] = 1 if b"\x00\x00\x01\x65" in unit[:64] or b"\x00\x00\x01\x67" in unit[:64] else 0
        struct.pack_into("<i", b, 140, len(unit))
        b[160:] = unit
        return b

    def stream_loop(self):
        units = self.dev.units
        i = 0
        while self.streaming.is_set() and units:
            for channel in list(self.live_channels):
                if not self.send([("COMMAND", str(0x80001000)), ("RESULT", "SUCCESSED")],
                                 self.packet(channel, units[i % len(units)])):
                    self.streaming.clear()
                    return
            i += 1
            time.sleep(1.0 / self.dev.args.loop)

    def stream(self, fps=0):
        a = self.dev.args
        for channel in list(self.live_channels):
            sent = 0
            for i, unit in enumerate(self.dev.units[:a.frames]):
                if not self.streaming.is_set():
                    return
                b = reply_block(0x80001000, 160 + len(unit))
                now = time.time()
                struct.pack_into("<II", b, 40, int(now), int((now % 1) * 1e6))
                struct.pack_into("<iiiii", b, 64, channel, 0, 1, 640, 360)
                struct.pack_into("<i", b, 84, 1)
                b[88] = 1 if b"\x00\x00\x01\x65" in unit[:64] or b"\x00\x00\x01\x67" in unit[:64] else 0
                struct.pack_into("<i", b, 140, len(unit))
                b[160:] = unit
                if not self.send([("COMMAND", str(0x80001000)), ("RESULT", "SUCCESSED")], b):
                    return
                sent += 1
            log("STREAMED conn=%d channel=%d frames=%d" % (self.n, channel, sent))


def serve(listener, handler):
    while True:
        try:
            sock, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=handler, args=(sock,), daemon=True).start()


def name_service(args, sock, port):
    try:
        f = read_frame(sock)
        if f is None:
            return
        wanted = value(f[0], "DVRNS_ID")
        found = wanted == args.device_id
        log("NS LOOKUP id=%s %s" % (wanted, "found" if found else "unknown"))
        if found:
            sock.sendall(encode([("RESULT", "SUCCESSED"), ("ADDRESS", args.host), ("PORT", str(port))]))
        else:
            sock.sendall(encode([("RESULT", "NOT_FOUND")]))
    except OSError:
        pass
    finally:
        sock.close()


def relay(args, dev, sock):
    try:
        hello = read_frame(sock)
        if hello is None:
            sock.close()
            return
        peer, suffix = value(hello[0], "P2P_PEER_ID"), value(hello[0], "P2P_SUFFIX")
        ok = peer == args.peer_id and suffix == args.suffix
        log("RELAY peer=%s suffix=%s %s" % (peer, suffix, "ok" if ok else "unknown"))
        if not ok:
            sock.sendall(encode([("RESULT", "NO_PEER")]))
            sock.close()
            return
        Conn(dev, sock, "relay", hello).run()
    except OSError:
        sock.close()


def listen(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, port))
    s.listen(64)
    return s


def raw(dev, sock):
    fps = dev.args.loop or 25
    start = time.time()
    try:
        for i, unit in enumerate(dev.units):
            delay = start + i / fps - time.time()
            if delay > 0:
                time.sleep(delay)
            sock.sendall(unit)
    except OSError:
        pass
    finally:
        sock.close()


def commands(dev):
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "DROP" and len(parts) == 2:
            conns = dev.of_kind(int(parts[1]))
            for c in conns:
                c.drop()
            log("DROPPED socket=%s count=%d" % (parts[1], len(conns)))
        elif parts[0] == "EVENT" and len(parts) == 2:
            for c in dev.of_kind(2):
                b = reply_block(0x80005000, 36 + 64)
                struct.pack_into("<II", b, 36, int(parts[1]), 2)
                c.reply(0x80005000, b)
        elif parts[0] == "LIVEEVENT" and len(parts) == 4:
            for c in dev.of_kind(2):
                b = reply_block(0x80005000, 36 + 64)
                struct.pack_into("<IiiI", b, 36, int(parts[1], 0), 0, int(parts[3]), int(parts[2]))
                struct.pack_into("<I", b, 0, 0x80005000)
                c.reply(0x80005000, b)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--ns-address", default="")
    p.add_argument("--device-id", default="dev1")
    p.add_argument("--peer-id", default="peer1")
    p.add_argument("--suffix", default="sfx")
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="secret")
    p.add_argument("--session", default="SID-1")
    p.add_argument("--cameras", type=int, default=4)
    p.add_argument("--stream-kind", type=int, default=0)
    p.add_argument("--setup-flag", action="store_true")
    p.add_argument("--dst-end", type=int, default=0)
    p.add_argument("--record-range", default="1577836800:1583280000")
    p.add_argument("--video", default="")
    p.add_argument("--frames", type=int, default=25)
    p.add_argument("--loop", type=int, default=0)
    p.add_argument("--fail", type=int, action="append", default=[])
    p.add_argument("--result", default="FAILED")
    p.add_argument("--event-states", default="4")
    p.add_argument("--short", action="append", default=[])
    p.add_argument("--put", action="append", default=[])
    p.add_argument("--raw", action="store_true")
    sim_recorded.add_arguments(p)
    args = p.parse_args()
    args.event_states = [int(x) for x in args.event_states.split(",") if x] or [4]

    sim_recorded.log = log
    dev = Device(args)
    listener = listen(args.host, args.port)
    port = listener.getsockname()[1]
    handler = (lambda s: raw(dev, s)) if args.raw else (lambda s: Conn(dev, s, "direct").run())
    threading.Thread(target=serve, args=(listener, handler), daemon=True).start()
    if args.ns_address:
        try:
            ns = listen(args.ns_address, NS_PORT)
            rl = listen(args.ns_address, RELAY_PORT)
        except OSError as e:
            log("NS FAILED %s" % e)
            sys.exit(3)
        threading.Thread(target=serve, args=(ns, lambda s: name_service(args, s, port)), daemon=True).start()
        threading.Thread(target=serve, args=(rl, lambda s: relay(args, dev, s)), daemon=True).start()
        log("NS READY %s" % args.ns_address)
        log("RELAY READY %s" % args.ns_address)
    log("READY %d" % port)
    commands(dev)
    while True:  # stdin closed: keep serving until killed
        time.sleep(3600)


if __name__ == "__main__":
    main()
