#!/usr/bin/python3
"""Camera simulator: the maker's HTTP CGI on loopback.

  /usr/bin/python3 camera_sim.py [--host 127.0.0.1|::1] [--port N] [--auth none|basic|digest]
                                 [--user U] [--password P] [--interval S] [--seed N]

Prints "READY <port>" once it listens (port 0 picks a free one), then one
line per event on stdout:
  REQ <path> auth=<none|basic|digest> status=<code>   every device request
  STREAM open <n> / STREAM closed <n>                  event streams
  EMIT <keys>                                          a record on request
  TRIGGER <number>                                     a manual trigger
  DROP <count>                                         streams dropped
  DELAY <seconds>                                      a configuration answer held back

Device paths (behind the chosen authentication; digest is MD5 with qop=auth):
  /stream/event_stream.php  multipart/x-mixed-replace stream of key=value
                            records, each part ending with a blank line,
                            written in random chunk sizes; a record with the
                            current state every --interval seconds
  /config.txt               the configuration text (Content-Length last)
  /event/trigger.php?app=set&make_trigger=N

Control paths (no authentication):
  /sim/emit?k=v&...         one record with event_time and these keys to
                            every open stream (raw=1: without event_time)
  /sim/set?k=v&...          changes the state the periodic record carries
  /sim/drop                 closes every event stream at once
  /sim/config?k=v&...       replaces lines of the configuration text
  /sim/delay?config=S       answers /config.txt after S seconds
  /sim/raw?data=B64[&hold=S] writes the base64url-decoded bytes as the whole
                            answer, waits S seconds and closes (client tests);
                            logs "RAW conn=<Connection header>"
  /sim/trickle?head=B64&data=B64&every=MS
                            a hostile device: writes head at once, then the
                            bytes of data one every MS milliseconds (60 s at
                            most), then closes; logs "TRICKLE done" or
                            "TRICKLE cut" when the client left first

The same commands also work as lines on stdin: "emit motion=1", "set
motion=0", "drop".
"""
import argparse
import base64
import hashlib
import os
import queue
import random
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BOUNDARY = "eventboundary"

DEFAULT_CONFIG = [
    ("ch1_strm1_codec", "H.264"),
    ("ch1_strm1_res", "1920x1080"),
    ("ch1_strm1_fps", "30"),
    ("ch1_strm1_bitrate", "4096"),
    ("snd1_codec", "G.711"),
    ("snd1_bitrate", "64"),
    ("snd1_samplerate", "8000"),
    ("firmware", "2.4.1"),
    ("options", "MANUAL_TRIGGER,PTZ"),
    ("vca_option", "linecounter"),
    ("fisheye_lens_model", "none"),
    ("fisheye_lens_model_code", "0"),
]


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Camera:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.lock = threading.Lock()
        self.streams = {}  # id -> queue of records (None: drop)
        self.next_stream = 1
        self.state = {}
        self.config = list(DEFAULT_CONFIG)
        self.config_delay = 0.0
        self.nonces = set()
        self.opaque = os.urandom(8).hex()

    def record(self, keys, with_time=True):
        lines = []
        if with_time:
            lines.append("event_time=" + time.strftime("%Y-%m-%d %H:%M:%S"))
        lines += [f"{k}={v}" for k, v in keys]
        return "".join(line + "\r\n" for line in lines) + "\r\n"

    def broadcast(self, item):
        with self.lock:
            targets = list(self.streams.values())
        for q in targets:
            q.put(item)
        return len(targets)

    def emit(self, keys, raw=False):
        log("EMIT " + " ".join(f"{k}={v}" for k, v in keys))
        self.broadcast(self.record(keys, with_time=not raw))

    def set_state(self, keys):
        with self.lock:
            for k, v in keys:
                self.state[k] = v
        self.emit(keys)

    def drop(self):
        log(f"DROP {self.broadcast(None)}")

    def set_config(self, keys):
        with self.lock:
            for k, v in keys:
                self.config = [(ck, cv) for ck, cv in self.config if ck != k] + [(k, v)]

    def config_text(self):
        with self.lock:
            return "".join(f"{k}={v}\r\n" for k, v in self.config)

    def command(self, line):
        parts = line.split()
        if not parts:
            return
        keys = [tuple(p.split("=", 1)) for p in parts[1:] if "=" in p]
        if parts[0] == "emit":
            self.emit(keys)
        elif parts[0] == "set":
            self.set_state(keys)
        elif parts[0] == "drop":
            self.drop()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "CameraSim/1.0"

    def log_message(self, fmt, *args):
        pass

    @property
    def cam(self):
        return self.server.camera

    def target(self):
        parts = urllib.parse.urlsplit(self.path)
        path = parts.path or "/"
        return path, urllib.parse.parse_qsl(parts.query, keep_blank_values=True)

    def reply(self, status, body=b"", headers=(), close=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # Authentication: which scheme the request carried and whether it passed.
    def check_auth(self):
        value = self.headers.get("Authorization", "")
        scheme = value.split(" ", 1)[0].lower() if value else "none"
        mode = self.cam.args.auth
        if mode == "none":
            return scheme, True
        if mode == "basic" and scheme == "basic":
            want = base64.b64encode(f"{self.cam.args.user}:{self.cam.args.password}".encode()).decode()
            return scheme, value.split(" ", 1)[1].strip() == want
        if mode == "digest" and scheme == "digest":
            return scheme, self.check_digest(value.split(" ", 1)[1])
        return scheme, False

    def check_digest(self, text):
        fields = {}
        for item in urllib.request.parse_http_list(text):
            if "=" in item:
                k, v = item.split("=", 1)
                fields[k.strip().lower()] = v.strip().strip('"')
        a = self.cam.args
        need = ("username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce")
        if any(k not in fields for k in need):
            return False
        if (fields["username"] != a.user or fields["realm"] != "camera" or fields["qop"] != "auth"
                or fields["nonce"] not in self.cam.nonces or fields["uri"] != self.path
                or fields.get("algorithm", "MD5").upper() != "MD5"):
            return False

        def md5(s):
            return hashlib.md5(s.encode()).hexdigest()

        ha1 = md5(f"{a.user}:camera:{a.password}")
        ha2 = md5(f"GET:{fields['uri']}")
        want = md5(f"{ha1}:{fields['nonce']}:{fields['nc']}:{fields['cnonce']}:auth:{ha2}")
        return fields["response"] == want

    def challenge(self):
        if self.cam.args.auth == "basic":
            return [("WWW-Authenticate", 'Basic realm="camera"')]
        nonce = os.urandom(12).hex()
        with self.cam.lock:
            self.cam.nonces.add(nonce)
        return [("WWW-Authenticate",
                 f'Digest realm="camera", qop="auth", algorithm=MD5, nonce="{nonce}", opaque="{self.cam.opaque}"')]

    def do_GET(self):
        path, query = self.target()
        if path.startswith("/sim/"):
            return self.control(path, query)
        scheme, ok = self.check_auth()
        if not ok:
            log(f"REQ {path} auth={scheme} status=401")
            return self.reply(401, b"Unauthorized\r\n", self.challenge())
        if path == "/stream/event_stream.php":
            log(f"REQ {path} auth={scheme} status=200")
            return self.event_stream()
        if path == "/config.txt":
            log(f"REQ {path} auth={scheme} status=200")
            if self.cam.config_delay > 0:
                log(f"DELAY {self.cam.config_delay}")
                time.sleep(self.cam.config_delay)
            body = self.cam.config_text().encode()
            # Content-Length as the last header line, as the devices send it.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Connection", "close")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        if path == "/event/trigger.php":
            q = dict(query)
            if q.get("app") == "set" and q.get("make_trigger", "").isdigit():
                log(f"REQ {path} auth={scheme} status=200")
                log(f"TRIGGER {q['make_trigger']}")
                return self.reply(200, b"OK\r\n")
            log(f"REQ {path} auth={scheme} status=400")
            return self.reply(400, b"Bad request\r\n")
        log(f"REQ {path} auth={scheme} status=404")
        return self.reply(404, b"Not found\r\n")

    def control(self, path, query):
        cam = self.cam
        if path == "/sim/emit":
            raw = dict(query).get("raw") == "1"
            cam.emit([(k, v) for k, v in query if k != "raw"], raw=raw)
        elif path == "/sim/set":
            cam.set_state(query)
        elif path == "/sim/drop":
            cam.drop()
        elif path == "/sim/config":
            cam.set_config(query)
        elif path == "/sim/delay":
            cam.config_delay = float(dict(query).get("config", "0"))
        elif path == "/sim/raw":
            q = dict(query)
            log(f"RAW conn={self.headers.get('Connection', '')}")
            data = base64.urlsafe_b64decode(q.get("data", "") + "==")
            self.wfile.write(data)
            self.wfile.flush()
            # hold=S keeps the connection open that long after the answer.
            deadline = time.monotonic() + min(float(q.get("hold", "0")), 60.0)
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                time.sleep(0.05)
            self.close_connection = True
            return
        elif path == "/sim/trickle":
            q = dict(query)
            head = base64.urlsafe_b64decode(q.get("head", "") + "==")
            data = base64.urlsafe_b64decode(q.get("data", "") + "==")
            every = float(q.get("every", "100")) / 1000.0
            deadline = time.monotonic() + 60.0
            self.close_connection = True
            try:
                self.wfile.write(head)
                self.wfile.flush()
                for b in data:
                    if time.monotonic() > deadline or self.server.stopping.is_set():
                        break
                    time.sleep(every)
                    self.wfile.write(bytes([b]))
                    self.wfile.flush()
            except OSError:
                log("TRICKLE cut")
                return
            log("TRICKLE done")
            return
        else:
            return self.reply(404, b"unknown control\r\n")
        return self.reply(200, b"OK\r\n")

    def write_chunked_randomly(self, data):
        rng = self.cam.rng
        pos = 0
        while pos < len(data):
            n = rng.randint(1, 40)
            self.wfile.write(data[pos:pos + n])
            self.wfile.flush()
            pos += n
            if rng.random() < 0.3:
                time.sleep(0.002)

    def peer_gone(self):
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def event_stream(self):
        cam = self.cam
        q = queue.Queue()
        with cam.lock:
            sid = cam.next_stream
            cam.next_stream += 1
            cam.streams[sid] = q
        log(f"STREAM open {sid}")
        try:
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.send_response(200)
            self.send_header("Content-Type", f"multipart/x-mixed-replace; boundary={BOUNDARY}")
            self.send_header("Connection", "Keep-Alive")
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            self.wfile.flush()
            dropped = False
            next_beat = time.monotonic() + cam.args.interval
            while not self.server.stopping.is_set():
                try:
                    item = q.get(timeout=max(0.0, min(0.2, next_beat - time.monotonic())))
                except queue.Empty:
                    if self.peer_gone():
                        break
                    if time.monotonic() < next_beat:
                        continue
                    with cam.lock:
                        item = cam.record(sorted(cam.state.items()))
                next_beat = time.monotonic() + cam.args.interval
                if item is None:
                    dropped = True
                    break
                part = f"--{BOUNDARY}\r\nContent-Type: text/plain\r\n\r\n{item}"
                self.write_chunked_randomly(part.encode())
            if dropped:
                # An abrupt end, as when the device goes away.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                self.connection.close()
        except OSError:
            pass
        finally:
            with cam.lock:
                cam.streams.pop(sid, None)
            self.close_connection = True
            log(f"STREAM closed {sid}")


import urllib.request  # noqa: E402  (parse_http_list)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--auth", choices=("none", "basic", "digest"), default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="admin")
    ap.add_argument("--interval", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    if not args.host.startswith("127.") and args.host != "::1":
        sys.exit("loopback only")

    class Server(ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in args.host else socket.AF_INET

    server = Server((args.host, args.port), Handler)
    server.daemon_threads = True
    server.camera = Camera(args)
    server.stopping = threading.Event()

    def read_stdin():
        for line in sys.stdin:
            server.camera.command(line.strip())

    threading.Thread(target=read_stdin, daemon=True).start()
    log(f"READY {server.server_address[1]}")
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
