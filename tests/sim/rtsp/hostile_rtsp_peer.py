#!/usr/bin/python3
"""A hostile RTSP camera on loopback, for the live client's tests.

  hostile_rtsp_peer.py --port N --mode MODE [--every-ms M]

Speaks just enough RTSP 1.0 (OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE,
TEARDOWN; H.264 on payload type 96, interleaved on the one connection) to
bring a client to the point where MODE misbehaves:

  trickle-answer  the DESCRIBE answer goes out one byte every M ms
  trickle-media   after PLAY, interleaved bytes one every M ms, never a
                  whole packet
  rtcp-only       after PLAY, a sender report every M ms and no media
  many-media      a description of 1000 media (an audio one among them)
  bad-length      every answer says "Content-Length: -5"
  nonce-less      every request is answered 401 with a Digest challenge
                  that has no nonce
  broken-frames   after PLAY, every M ms a good key frame, then a run of
                  damaged frames: truncated FU-A, STAP-A units that overrun,
                  FU-A fragments without their start, empty payloads; each
                  with the marker bit
  garbage-before-dollar
                  after PLAY, every M ms 2000 bytes without a "$", then a
                  good key frame
  rtp-v1          after PLAY, good key frames whose RTP header says
                  version 1
  big-length      the DESCRIBE answer announces a body of 300000 bytes
  second-401      every request is answered 401 with a Digest challenge
                  (qop offered), also the one that carries an answer
  endless-answer  the DESCRIBE answer's head never ends: one more header
                  line every M ms
  metadata        the description adds an ONVIF metadata media (payload
                  type 107), which the camera sends unasked on channel 2
                  after every key frame
  good            none of that: a plain camera

Prints "READY <port>" once it listens, then "CLIENT" per connection and
"REQ <method> cseq=<n> session=<id or -> auth=<scheme or -> [transport=<value>]
[require=<value>]" per request.
"""
import argparse
import socket
import struct
import sys
import threading
import time

# A baseline SPS/PPS for 320x240 and an IDR slice, as one STAP-A.
SPS = bytes([0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x41, 0xFB, 0x01, 0x10, 0x00, 0x00,
             0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xF1, 0x42, 0xA4, 0x80])
PPS = bytes([0x68, 0xCB, 0x83, 0xCB, 0x20])
IDR = bytes([0x65, 0x88, 0x84, 0x00, 0x33, 0xFF])


def stap(*units):
    out = b"\x18"
    for u in units:
        out += struct.pack(">H", len(u)) + u
    return out


GOOD_KEY = stap(SPS, PPS, IDR)
METADATA = (b'<?xml version="1.0" encoding="UTF-8"?><tt:MetadataStream xmlns:tt="http://www.onvif.org/ver10/schema">'
            b'<tt:Event/></tt:MetadataStream>')
DAMAGED = [
    b"\x7c",                                # FU-A without its FU header
    b"\x18\x7f\xff\x65\x88",                # STAP-A whose unit overruns
    b"\x18",                                # STAP-A header alone
    b"\x7c\x45\x88\x84",                    # FU-A end fragment without a start
    b"",                                    # no payload at all
]


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def header(lines, name):
    for line in lines:
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None


def sdp(mode):
    media = ["m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track0\r\n"]
    if mode == "metadata":
        media.append("m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
                     "a=control:track1\r\n")
    if mode == "many-media":
        media = []
        for i in range(1000):
            if i == 500:
                media.append(f"m=audio 0 RTP/AVP 0\r\na=control:track{i}\r\n")
            else:
                media.append(f"m=video 0 RTP/AVP {96 + i % 30}\r\na=rtpmap:{96 + i % 30} H264/90000\r\n"
                             f"a=control:track{i}\r\n")
    return ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=hostile\r\nt=0 0\r\n" + "".join(media)).encode()


class Connection:
    def __init__(self, sock, args):
        self.sock = sock
        self.args = args
        self.seq = 1
        self.lock = threading.Lock()
        self.playing = threading.Event()
        self.closed = threading.Event()

    def send(self, data):
        with self.lock:
            self.sock.sendall(data)

    def rtp(self, payload, marker=True, pt=96, version=2, channel=0):
        self.seq = (self.seq + 1) & 0xffff
        packet = struct.pack(">BBHII", version << 6, (0x80 if marker else 0) | pt, self.seq, self.seq * 3000,
                             0x1234)
        packet += payload
        return b"$" + bytes([channel]) + struct.pack(">H", len(packet)) + packet

    def answer(self, cseq, extra="", body=b""):
        text = f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n{extra}"
        if body:
            text += f"Content-Type: application/sdp\r\nContent-Length: {len(body)}\r\n"
        return text.encode() + b"\r\n" + body

    def media_loop(self):
        every = self.args.every_ms / 1000.0
        mode = self.args.mode
        while not self.closed.is_set():
            if not self.playing.wait(0.1):
                continue
            try:
                if mode == "trickle-media":
                    for b in self.rtp(GOOD_KEY):
                        if self.closed.is_set():
                            return
                        self.send(bytes([b]))
                        time.sleep(every)
                elif mode == "rtcp-only":
                    report = struct.pack(">BBHIIIIII", 0x80, 200, 6, 0x1234, 0, 0, 0, 0, 0)
                    self.send(b"$\x01" + struct.pack(">H", len(report)) + report)
                    time.sleep(every)
                elif mode == "garbage-before-dollar":
                    self.send(bytes((i * 7 + 1) % 36 for i in range(2000)) + self.rtp(GOOD_KEY))
                    time.sleep(every)
                elif mode == "metadata":
                    self.send(self.rtp(GOOD_KEY) + self.rtp(METADATA, pt=107, channel=2))
                    time.sleep(every)
                elif mode == "rtp-v1":
                    self.send(self.rtp(GOOD_KEY, version=1))
                    time.sleep(every)
                elif mode == "broken-frames":
                    self.send(self.rtp(GOOD_KEY))
                    for payload in DAMAGED:
                        self.send(self.rtp(payload))
                    time.sleep(every)
                else:
                    self.send(self.rtp(GOOD_KEY))
                    time.sleep(every)
            except OSError:
                return

    def serve(self):
        log("CLIENT")
        threading.Thread(target=self.media_loop, daemon=True).start()
        buf = b""
        try:
            while True:
                while b"\r\n\r\n" not in buf:
                    data = self.sock.recv(65536)
                    if not data:
                        return
                    buf += data
                    # Interleaved data from the client (back channel) is skipped.
                    while buf[:1] == b"$" and len(buf) >= 4:
                        n = struct.unpack(">H", buf[2:4])[0]
                        if len(buf) < 4 + n:
                            break
                        buf = buf[4 + n:]
                head, buf = buf.split(b"\r\n\r\n", 1)
                lines = head.decode(errors="replace").split("\r\n")
                method = lines[0].split(" ", 1)[0]
                cseq = header(lines, "CSeq") or "0"
                authz = header(lines, "Authorization")
                transport = header(lines, "Transport")
                require = header(lines, "Require")
                session = header(lines, "Session") or "-"
                log(f"REQ {method} cseq={cseq} session={session} auth={authz.split(' ', 1)[0] if authz else '-'}"
                    + (f" transport={transport}" if transport else "") + (f" require={require}" if require else ""))
                self.respond(method, cseq, transport)
        except OSError:
            pass
        finally:
            self.closed.set()
            self.sock.close()

    def respond(self, method, cseq, transport):
        mode = self.args.mode
        if mode == "nonce-less":
            self.send(f"RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n"
                      f"WWW-Authenticate: Digest realm=\"cam\", qop=\"auth\"\r\n\r\n".encode())
            return
        if mode == "second-401":
            self.send(f"RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n"
                      f"WWW-Authenticate: Digest realm=\"cam\", nonce=\"{self.seq:08x}\", qop=\"auth\"\r\n\r\n".encode())
            return
        if mode == "bad-length":
            self.send(f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nPublic: OPTIONS, DESCRIBE\r\n"
                      f"Content-Length: -5\r\n\r\nhello".encode())
            return
        if method == "OPTIONS":
            self.send(self.answer(cseq, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN\r\n"))
        elif method == "DESCRIBE":
            base = f"Content-Base: rtsp://127.0.0.1:{self.args.port}/cam/\r\n"
            data = self.answer(cseq, base, sdp(mode))
            if mode == "big-length":
                data = (f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n{base}Content-Type: application/sdp\r\n"
                        f"Content-Length: 300000\r\n\r\n").encode() + sdp(mode)
            if mode == "endless-answer":
                self.send(f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n".encode())
                every = self.args.every_ms / 1000.0
                while not self.closed.is_set():
                    self.send(b"X-Pad: more\r\n")
                    time.sleep(every)
                return
            if mode == "trickle-answer":
                every = self.args.every_ms / 1000.0
                for b in data:
                    self.send(bytes([b]))
                    time.sleep(every)
            else:
                self.send(data)
        elif method == "SETUP":
            self.send(self.answer(cseq, f"Session: 4711;timeout=60\r\nTransport: {transport}\r\n"))
        elif method == "PLAY":
            self.send(self.answer(cseq, "Session: 4711\r\n"))
            self.playing.set()
        elif method == "PAUSE":
            self.playing.clear()
            self.send(self.answer(cseq, "Session: 4711\r\n"))
        else:
            self.send(self.answer(cseq, "Session: 4711\r\n"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--mode", default="good")
    ap.add_argument("--every-ms", type=int, default=200)
    args = ap.parse_args()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(8)
    log(f"READY {args.port}")
    while True:
        c, _ = srv.accept()
        threading.Thread(target=Connection(c, args).serve, daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
