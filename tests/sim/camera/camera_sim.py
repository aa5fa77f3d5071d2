#!/usr/bin/python3
"""Camera simulator: the maker's HTTP CGI on loopback.

  /usr/bin/python3 camera_sim.py [--host 127.0.0.1|::1] [--port N] [--auth none|basic|digest]
                                 [--user U] [--password P] [--interval S] [--seed N]

Prints "READY <port>" once it listens (port 0 picks a free one), then one
line per event on stdout:
  REQ <path> auth=<none|basic|digest> status=<code>   every device request
  STREAM open <n> / STREAM closed <n>                  event streams
  CHUNKS <n> <size>,<size>,...                         how a record of stream n was cut
  EMIT <keys>                                          a record on request
  TRIGGER <number>                                     a manual trigger
  DROP <count>                                         streams dropped
  DELAY <seconds>                                      a configuration answer held back

Device paths (behind the chosen authentication; digest is MD5 with qop=auth):
  /stream/event_stream.php  multipart/x-mixed-replace stream of key=value
                            records, each part ending with a blank line,
                            written in random chunk sizes (each stream's
                            own generator, seeded from --seed and the
                            stream's number); a record with the
                            current state every --interval seconds
  /config.txt               the configuration text (Content-Length last)
  /event/trigger.php?app=set&make_trigger=N
  /system/restart.php, /system/reset.php, /system/default.php   "OK"
  /cgi-bin/av_camera_name.cgi                   the channel names, one per line
  /cgi-bin/av_camera_api.cgi?titleN=NAME        renames channel N (from 1)
  /system/information.php?app=get               key=value pairs joined by "&"
  /system/information.php?app=set&device_name=NAME
  /cgi-bin/system_system_api.cgi?deviceName=NAME
  The renaming pages log "RAWQ <request target as sent>" and "NAME <key> <decoded name>".
  /playback/search.php      the recording CGI on a keep-alive connection
                            (get_month, get_hour, gotofirst, gotolast,
                            get_event, get_clipcopy) over the recordings of
                            --recordings and the events of --events; replies
                            put their data first and write "Content-Length:N"
                            without a blank, as the devices do; logs
                            "SEARCH conn=<n> <query> auth=<scheme>"

Control paths (no authentication):
  /sim/emit?k=v&...         one record with event_time and these keys to
                            every open stream (raw=1: without event_time)
  /sim/set?k=v&...          changes the state the periodic record carries
  /sim/drop                 closes every event stream at once
  /sim/config?k=v&...       replaces lines of the configuration text
  /sim/delay?config=S       answers /config.txt after S seconds
  /sim/page?path=P[&body=B64][&status=N]  answers the device path P with
                            these bytes (base64url) and status from now on
  /sim/raw?data=B64[&hold=S] writes the base64url-decoded bytes as the whole
                            answer, waits S seconds and closes (client tests);
                            logs "RAW conn=<Connection header>"
  /sim/trickle?head=B64&data=B64&every=MS
                            a hostile device: writes head at once, then the
                            bytes of data one every MS milliseconds (60 s at
                            most), then closes; logs "TRICKLE done" or
                            "TRICKLE cut" when the client left first
  /sim/search?delay=S       holds the next search reply S seconds;
              status=N      answers the next search query with status N;
              month=Y-M     answers month queries for that month instead;
              clip=N        the clip size to report (-1: none)
  /sim/rtsp?drop=1          closes every replay connection at once;
            garbage=N       sends 1100 bytes of garbage before each of the next
                            N replayed frames;
            hold_setup=S    holds the next SETUP answer S seconds (30 at
                            most), logging "RTSP HOLD SETUP" as it starts

With --rtsp-port N the simulator also serves recorded video over RTSP
replay (Require: onvif-replay) on that port, behind --rtsp-auth
(none|basic|digest; digest is MD5 with qop=auth and checks that the uri is
the request's own): the H.264 capture of tests/fixtures/rtp played from the
Range clock, every frame stamped with its recording time in the ONVIF
replay header extension; Scale sets direction and pace, "Frames: intra"
sends key frames only, "Rate-Control: no" sends as fast as it can, and a
range with an end closes the connection after its last frame. It logs
"RTSP <method> uri=<uri> cseq=<n> auth=<scheme>[ ok|refused]" per request and
"PLAY range=<clock> scale=<s> frames=<f> rate=<r> refresh=<n> valid=<0|1>",
"STREAMED <frames> first=<unix> last=<unix>" when a play run ends.
With --live-rtsp N a connection whose first request is an RTSP request
without "Require: onvif-replay" is handed to the RTSP server on loopback port N instead
(logged "RTSP LIVE <uri>"), as a camera serves both on one port.

--accept-after MS keeps the queues of pending connections of both listeners
full for MS milliseconds after READY, so that a client's connection is set
up only by a later try of its handshake (about a second later on Linux), as
over a slow network.

The same commands also work as lines on stdin: "emit motion=1", "set
motion=0", "drop".
"""
import argparse
import base64
import calendar
import datetime
import hashlib
import os
import queue
import random
import re
import struct
import select
import socket
import socketserver
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BOUNDARY = "eventboundary"
MAINTENANCE_PAGES = ("/system/restart.php", "/system/reset.php", "/system/default.php")
NAME_PAGES = ("/cgi-bin/av_camera_name.cgi", "/cgi-bin/av_camera_api.cgi", "/system/information.php",
              "/cgi-bin/system_system_api.cgi")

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
    ("device_name", "CameraSim"),
]


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def report_handler_error():
    """A request handler's exception, from inside socketserver's handle_error.
    A client that resets a connection it has read enough of (the head of a
    challenge, a whole answer) is no fault of the device: nothing is said.
    Anything else goes to stderr in one write: the test reads stdout and
    stderr through one pipe, and a trace written in pieces would cut a log
    line in two."""
    exc = sys.exc_info()[1]
    if isinstance(exc, (ConnectionResetError, BrokenPipeError)):
        return
    sys.stderr.write("handler error:\n" + traceback.format_exc())
    sys.stderr.flush()


class Camera:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.streams = {}  # id -> queue of records (None: drop)
        self.next_stream = 1
        self.state = {}
        self.config = list(DEFAULT_CONFIG)
        self.config_delay = 0.0
        self.names = ["Camera 1", "Camera 2"]
        self.pages = {}  # path -> (status, body) set through /sim/page
        self.nonces = set()
        self.opaque = os.urandom(8).hex()
        self.recordings = parse_ranges(args.recordings)
        self.events = parse_events(args.events)
        self.search_delay = 0.0
        self.search_status = 0
        self.search_month = None
        self.clip_size = None
        self.next_conn = 1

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

    def device_name(self):
        with self.lock:
            return dict(self.config).get("device_name", "")

    def rename_channel(self, number, name):
        with self.lock:
            while len(self.names) < number:
                self.names.append("")
            self.names[number - 1] = name

    def names_text(self):
        with self.lock:
            return "".join(n + "\n" for n in self.names)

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


def parse_ranges(text):
    """"2024-03-10T10:15/2024-03-10T10:44,..." -> [(start, end)] of datetimes (minutes)."""
    out = []
    for item in filter(None, (text or "").split(",")):
        a, b = item.split("/")
        out.append((datetime.datetime.fromisoformat(a), datetime.datetime.fromisoformat(b)))
    return out


def parse_events(text):
    """"code|2024-03-10T10:20:05|value,..." -> [(code, datetime, value)]."""
    out = []
    for item in filter(None, (text or "").split(",")):
        code, when, value = item.split("|")
        out.append((int(code), datetime.datetime.fromisoformat(when), int(value)))
    return out


def recorded(cam, minute):
    return any(a <= minute <= b for a, b in cam.recordings)


def search_reply(cam, q):
    """The key=value body of one search query, data first, or None."""
    method = q.get("method", "")
    if method == "get_month":
        year, month = int(q["year"]), int(q["month"])
        if cam.search_month:
            year, month = cam.search_month
        days = []
        for day in range(1, 32):
            try:
                d = datetime.date(year, month, day)
            except ValueError:
                days.append("0")
                continue
            days.append("1" if any(a.date() <= d <= b.date() for a, b in cam.recordings) else "0")
        return f"year={year}&month={month}&day_list={','.join(days)}&res=200&method=get_month"
    if method == "get_hour":
        base = datetime.datetime(int(q["year"]), int(q["month"]), int(q["day"]), int(q["hour"]))
        minutes = ["1" if recorded(cam, base + datetime.timedelta(minutes=m)) else "0" for m in range(60)]
        return (f"year={base.year}&month={base.month}&day={base.day}&hour={base.hour}&minute=0"
                f"&minute_list={','.join(minutes)}&res=200&method=get_hour")
    if method in ("gotofirst", "gotolast"):
        if not cam.recordings:
            return "res=200&method=" + method
        t = min(a for a, _ in cam.recordings) if method == "gotofirst" else max(b for _, b in cam.recordings)
        return (f"year={t.year}&month={t.month}&day={t.day}&hour={t.hour}&minute={t.minute}&time_index=1"
                f"&res=200&method={method}")
    if method == "get_event":
        first = datetime.date.fromisoformat(q["start_date"])
        last = datetime.date.fromisoformat(q["end_date"])
        items = [f"{code}|{when:%Y-%m-%d}|{when:%H:%M:%S}|{value}" for code, when, value in cam.events
                 if first <= when.date() <= last]
        return f"event_list={','.join(items)}&res=200&method=get_event"
    if method == "get_clipcopy":
        if cam.clip_size is not None:
            size = cam.clip_size
        else:
            start = datetime.datetime(*(int(q["start_" + k]) for k in ("year", "month", "day", "hour", "minute",
                                                                       "second")))
            end = datetime.datetime(*(int(q["end_" + k]) for k in ("year", "month", "day", "hour", "minute",
                                                                   "second")))
            size = max(0, int((end - start).total_seconds())) * 1000 + (7 if q.get("audio") == "1" else 0)
        return f"clipcopy_size={size}&res=200&method=get_clipcopy"
    return None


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

    # Search connections are numbered in the order of their first query.
    conn_id = None

    def do_GET(self):
        path, query = self.target()
        if path.startswith("/sim/"):
            return self.control(path, query)
        scheme, ok = self.check_auth()
        if path == "/playback/search.php":
            if self.conn_id is None:
                with self.cam.lock:
                    self.conn_id = self.cam.next_conn
                    self.cam.next_conn += 1
            log(f"SEARCH conn={self.conn_id} {urllib.parse.urlsplit(self.path).query} auth={scheme}"
                f"{'' if ok else ' status=401'}")
        if not ok:
            log(f"REQ {path} auth={scheme} status=401")
            return self.reply(401, b"Unauthorized\r\n", self.challenge())
        if path in self.cam.pages:
            status, body = self.cam.pages[path]
            log(f"REQ {path} auth={scheme} status={status}")
            return self.reply(status, body)
        if path == "/playback/search.php":
            return self.search(dict(query))
        if path == "/stream/event_stream.php":
            log(f"REQ {path} auth={scheme} status=200")
            return self.event_stream()
        if path in NAME_PAGES:
            return self.name_page(path, dict(query), scheme)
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
        if path in MAINTENANCE_PAGES:
            log(f"REQ {path} auth={scheme} status=200")
            return self.reply(200, b"OK\r\n")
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

    def name_page(self, path, q, scheme):
        cam = self.cam
        body = b"OK\r\n"
        renamed = None
        if path == "/cgi-bin/av_camera_name.cgi":
            body = cam.names_text().encode()
        elif path == "/cgi-bin/av_camera_api.cgi":
            titles = [(k, v) for k, v in q.items() if k.startswith("title") and k[5:].isdigit()]
            if len(titles) != 1 or int(titles[0][0][5:]) < 1:
                log(f"REQ {path} auth={scheme} status=400")
                return self.reply(400, b"Bad request\r\n")
            cam.rename_channel(int(titles[0][0][5:]), titles[0][1])
            renamed = titles[0]
        elif path == "/system/information.php":
            if q.get("app") == "set" and "device_name" in q:
                cam.set_config([("device_name", q["device_name"])])
                renamed = ("device_name", q["device_name"])
            else:
                body = f"model=CameraSim&device_name={cam.device_name()}&firmware=2.4.1".encode()
        elif path == "/cgi-bin/system_system_api.cgi":
            if "deviceName" not in q:
                log(f"REQ {path} auth={scheme} status=400")
                return self.reply(400, b"Bad request\r\n")
            cam.set_config([("device_name", q["deviceName"])])
            renamed = ("deviceName", q["deviceName"])
        log(f"REQ {path} auth={scheme} status=200")
        if renamed:
            log(f"RAWQ {self.path}")
            log(f"NAME {renamed[0]} {renamed[1]}")
        return self.reply(200, body)

    def search(self, q):
        cam = self.cam
        with cam.lock:
            delay, cam.search_delay = cam.search_delay, 0.0
            status, cam.search_status = cam.search_status, 0
        if delay:
            log(f"DELAY {delay}")
            time.sleep(delay)
        body = search_reply(cam, q)
        if status or body is None:
            return self.reply(status or 404, b"Not found\r\n", close=False)
        data = body.encode()
        # The devices' head: no blank after the colon, Content-Length last.
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: Keep-Alive\r\n"
                         + f"Content-Length:{len(data)}\r\n\r\n".encode() + data)
        self.wfile.flush()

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
        elif path == "/sim/page":
            q = dict(query)
            body = base64.urlsafe_b64decode(q.get("body", "") + "==")
            cam.pages[q.get("path", "")] = (int(q.get("status", "200")), body)
        elif path == "/sim/delay":
            cam.config_delay = float(dict(query).get("config", "0"))
        elif path == "/sim/search":
            q = dict(query)
            with cam.lock:
                if "delay" in q:
                    cam.search_delay = min(float(q["delay"]), 30.0)
                if "status" in q:
                    cam.search_status = int(q["status"])
                if "month" in q:
                    y, m = q["month"].split("-")
                    cam.search_month = (int(y), int(m))
                if "clip" in q:
                    cam.clip_size = int(q["clip"])
        elif path == "/sim/rtsp":
            replay = getattr(self.server, "replay", None)
            q = dict(query)
            if replay and q.get("drop") == "1":
                log(f"RTSP DROP {replay.drop()}")
            if replay and "garbage" in q:
                with replay.lock:
                    replay.garbage = int(q["garbage"])
            if replay and "hold_setup" in q:
                with replay.lock:
                    replay.setup_hold = min(float(q["hold_setup"]), 30.0)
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

    def write_chunked_randomly(self, data, sid, rng):
        pos = 0
        sizes = []
        while pos < len(data):
            n = rng.randint(1, 40)
            self.wfile.write(data[pos:pos + n])
            self.wfile.flush()
            sizes.append(str(min(n, len(data) - pos)))
            pos += n
            if rng.random() < 0.3:
                time.sleep(0.002)
        log(f"CHUNKS {sid} {','.join(sizes)}")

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
        # A generator per stream (each has a thread of its own): with --seed
        # a stream is cut the same way whatever the others do meanwhile.
        rng = random.Random(None if cam.args.seed is None else f"{cam.args.seed}/{sid}")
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
                self.write_chunked_randomly(part.encode(), sid, rng)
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


CAPTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "rtp",
                       "h264_640x360.rtp")
NTP_OFFSET = 2208988800
CLOCK = re.compile(r"^(\d{8}T\d{6})\.\d{3}Z$")


def load_capture(path):
    """Access units of an RFC 4571 capture: [(key, [payload, marker]...)]."""
    data = open(path, "rb").read()
    pos, units, last_ts = 0, [], None
    while pos + 2 <= len(data):
        n = struct.unpack(">H", data[pos:pos + 2])[0]
        pkt = data[pos + 2:pos + 2 + n]
        pos += 2 + n
        cc = pkt[0] & 0x0F
        head = 12 + 4 * cc
        if pkt[0] & 0x10:
            head += 4 + 4 * struct.unpack(">H", pkt[head + 2:head + 4])[0]
        payload, marker, ts = pkt[head:], pkt[1] >> 7, struct.unpack(">I", pkt[4:8])[0]
        if ts != last_ts:
            units.append([False, []])
            last_ts = ts
        nal = payload[0] & 0x1F
        inner = payload[1] & 0x1F if nal == 28 else nal
        if inner in (5, 7, 8):
            units[-1][0] = True
        units[-1][1].append((payload, marker))
    return units


def parse_clock(text):
    m = CLOCK.match(text)
    if not m:
        return None
    return calendar.timegm(time.strptime(m.group(1), "%Y%m%dT%H%M%S"))


class ReplayConnection:
    def __init__(self, server, sock):
        self.server, self.sock = server, sock
        self.write_lock = threading.Lock()
        self.stop_play = threading.Event()
        self.player = None
        self.session = os.urandom(6).hex()
        # A generator of its own: the module's one is shared by every thread.
        rng = random.Random()
        self.seq = rng.randint(0, 60000)
        self.ssrc = rng.getrandbits(32)
        self.nonce = os.urandom(8).hex()
        self.basic_asked = False

    def send(self, data):
        with self.write_lock:
            self.sock.sendall(data)

    def answer(self, cseq, status="200 OK", headers=(), body=b""):
        text = f"RTSP/1.0 {status}\r\nCSeq: {cseq}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers)
        if body:
            text += f"Content-Length: {len(body)}\r\n"
        self.send(text.encode() + b"\r\n" + body)

    def authorised(self, method, uri, headers):
        mode = self.server.args.rtsp_auth
        value = headers.get("authorization", "")
        scheme = value.split(" ", 1)[0].lower() if value else "none"
        if mode == "none":
            return scheme, True, ""
        args = self.server.args
        if mode == "basic":
            want = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
            return scheme, scheme == "basic" and value.split(" ", 1)[1].strip() == want, ""
        if scheme != "digest":
            return scheme, False, ""
        fields = {}
        for item in urllib.request.parse_http_list(value.split(" ", 1)[1]):
            if "=" in item:
                k, v = item.split("=", 1)
                fields[k.strip().lower()] = v.strip().strip('"')

        def md5(t):
            return hashlib.md5(t.encode()).hexdigest()

        ha1 = md5(f"{args.user}:replay:{args.password}")
        ha2 = md5(f"{method}:{fields.get('uri', '')}")
        want = md5(f"{ha1}:{self.nonce}:{fields.get('nc', '')}:{fields.get('cnonce', '')}:auth:{ha2}")
        ok = (fields.get("response") == want and fields.get("qop") == "auth" and fields.get("uri") == uri
              and fields.get("nonce") == self.nonce)
        return scheme, ok, f" uri_ok={int(fields.get('uri') == uri)}"

    def challenge(self):
        if self.server.args.rtsp_auth == "basic":
            return [("WWW-Authenticate", 'Basic realm="replay"')]
        return [("WWW-Authenticate", f'Digest realm="replay", nonce="{self.nonce}", qop="auth", algorithm=MD5')]

    def serve(self, buf=b""):
        try:
            while not self.server.stopping.is_set():
                # The client's own interleaved frames (a back channel) are skipped.
                while buf.startswith(b"$") and len(buf) >= 4 and len(buf) >= 4 + struct.unpack(">H", buf[2:4])[0]:
                    buf = buf[4 + struct.unpack(">H", buf[2:4])[0]:]
                while b"\r\n\r\n" not in buf:
                    d = self.sock.recv(65536)
                    if not d:
                        return
                    buf += d
                    if len(buf) > 65536:
                        return
                head, buf = buf.split(b"\r\n\r\n", 1)
                lines = head.decode(errors="replace").split("\r\n")
                if lines[0].startswith("GET "):
                    log(f"RTSP TUNNEL {lines[0]}")
                    self.send(b"HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n")
                    continue
                headers = {}
                for line in lines[1:]:
                    if ":" in line:
                        k, v = line.split(":", 1)
                        headers[k.strip().lower()] = v.strip()
                self.request(lines[0], headers)
        except OSError:
            pass
        finally:
            self.stop_play.set()
            try:
                self.sock.close()
            except OSError:
                pass

    def request(self, first, headers):
        parts = first.split(" ")
        method, uri = parts[0], parts[1] if len(parts) > 1 else ""
        cseq = headers.get("cseq", "0")
        scheme, ok, extra = self.authorised(method, uri, headers)
        log(f"RTSP {method} uri={uri} cseq={cseq} auth={scheme}{extra} {'ok' if ok else 'refused'}"
            f" require={headers.get('require', '-')}")
        if not ok:
            return self.answer(cseq, "401 Unauthorized", self.challenge())
        session = [("Session", f"{self.session};timeout=60")]
        if method == "OPTIONS":
            return self.answer(cseq, headers=[("Public", "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN")]
                               + (session if "session" in headers else []))
        if method == "DESCRIBE":
            base = uri.rstrip("/") + "/"
            sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Replay\r\nt=0 0\r\n"
                   "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n")
            return self.answer(cseq, headers=[("Content-Base", base), ("Content-Type", "application/sdp")],
                               body=sdp.encode())
        if method == "SETUP":
            hold = self.server.take_setup_hold()
            if hold > 0:
                log("RTSP HOLD SETUP")
                self.server.stopping.wait(hold)
            transport = headers.get("transport", "")
            m = re.search(r"interleaved=(\d+)-(\d+)", transport)
            self.channel = int(m.group(1)) if m else 0
            return self.answer(cseq, headers=session + [
                ("Transport", f"RTP/AVP/TCP;unicast;interleaved={self.channel}-{self.channel + 1};"
                              f"ssrc={self.ssrc:08X}")])
        if method == "PLAY":
            return self.play(cseq, uri, headers)
        if method == "PAUSE":
            self.halt()
            return self.answer(cseq, headers=session)
        if method == "TEARDOWN":
            self.halt()
            self.answer(cseq, headers=session)
            raise OSError("teardown")
        return self.answer(cseq, "501 Not Implemented")

    def halt(self):
        self.stop_play.set()
        if self.player:
            self.player.join(timeout=5)
        self.player = None

    def play(self, cseq, uri, headers):
        rng = headers.get("range", "")
        scale = headers.get("scale", "1.0")
        frames = headers.get("frames", "all")
        rate = headers.get("rate-control", "yes")
        refresh = headers.get("refresh", "0")
        start = end = None
        valid = rng.startswith("clock=") and headers.get("require") == "onvif-replay"
        if valid:
            a, _, b = rng[6:].partition("-")
            start = parse_clock(a)
            end = parse_clock(b) if b else None
            valid = start is not None and (not b or end is not None)
        try:
            speed = float(scale)
        except ValueError:
            speed, valid = 1.0, False
        valid = valid and frames in ("all", "intra") and rate in ("yes", "no")
        log(f"PLAY range={rng[6:]} scale={scale} frames={frames} rate={rate} refresh={refresh} valid={int(valid)}")
        if not valid:
            return self.answer(cseq, "400 Bad Request")
        self.halt()
        self.stop_play = threading.Event()
        self.answer(cseq, headers=[("Session", self.session), ("Range", rng),
                                   ("RTP-Info", f"url={uri.rstrip('/')}/trackID=1;seq={self.seq & 0xFFFF}")])
        if speed == 0:
            return
        self.player = threading.Thread(target=self.stream, args=(start, end, speed, frames == "intra",
                                                                 rate == "yes", self.stop_play), daemon=True)
        self.player.start()

    def stream(self, start, end, speed, intra, paced, stop):
        units = self.server.units
        step = 1.0 / 30
        sent, first, last = 0, None, None
        backward = speed < 0
        rng = random.Random()  # this player thread's own
        i = 0
        # At most ten minutes of recording per run.
        while not stop.is_set() and i < 30 * 600:
            key, packets = units[i % len(units)]
            t = start - i / 30.0 if backward else start + i / 30.0
            i += 1
            if (intra or backward) and not key:
                continue
            if end is not None and t > end:
                break
            ntp = int(t) + NTP_OFFSET
            frac = int((t - int(t)) * (1 << 32)) & 0xFFFFFFFF
            ts = int(t * 90000) & 0xFFFFFFFF
            if self.server.take_garbage():
                # Bytes that frame nothing, more than a parser keeps waiting on.
                self.send(bytes(rng.randint(0x25, 0x7E) for _ in range(1100)))
            for payload, marker in packets:
                header = struct.pack(">BBHII", 0x90, (marker << 7) | 96, self.seq & 0xFFFF, ts, self.ssrc)
                ext = struct.pack(">HHIIBBH", 0xABAC, 3, ntp, frac, 0x80 if key else 0, 0, 0)
                pkt = header + ext + payload
                self.seq += 1
                try:
                    self.send(struct.pack(">BBH", 0x24, self.channel, len(pkt)) + pkt)
                except OSError:
                    return
            sent += 1
            first = t if first is None else first
            last = t
            if paced:
                stop.wait((15 * step if intra or backward else step) / abs(speed))
            else:
                stop.wait(0.001)
        log(f"STREAMED {sent} first={first} last={last}")
        if end is not None and not stop.is_set():
            # The range is played: the recorder ends the session.
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class ReplayServer:
    def __init__(self, args, stopping):
        self.args, self.stopping = args, stopping
        self.units = load_capture(CAPTURE)
        family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((args.host, args.rtsp_port))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.conns = []
        self.garbage = 0
        self.setup_hold = 0.0

    def take_setup_hold(self):
        with self.lock:
            hold, self.setup_hold = self.setup_hold, 0.0
            return hold

    def take_garbage(self):
        with self.lock:
            if self.garbage <= 0:
                return False
            self.garbage -= 1
            return True

    def run(self):
        while not self.stopping.is_set():
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.route, args=(c,), daemon=True).start()

    def route(self, c):
        buf = b""
        if self.args.live_rtsp > 0:
            # A camera serves its live streams and its recordings on one
            # port: a first request without the replay header goes live.
            try:
                c.settimeout(30)
                while b"\r\n\r\n" not in buf and len(buf) < 65536:
                    d = c.recv(65536)
                    if not d:
                        c.close()
                        return
                    buf += d
                c.settimeout(None)
            except OSError:
                c.close()
                return
            head = buf.split(b"\r\n\r\n", 1)[0]
            # A replay's HTTP tunnel starts with a GET and stays here.
            rtsp = head.split(b"\r\n", 1)[0].endswith(b" RTSP/1.0")
            if rtsp and b"\nrequire: onvif-replay" not in head.lower():
                return self.forward(c, buf)
        conn = ReplayConnection(self, c)
        with self.lock:
            self.conns.append(conn)
        conn.serve(buf)

    def forward(self, c, buf):
        log(f"RTSP LIVE {buf.split(b' ', 2)[1].decode(errors='replace') if b' ' in buf else '-'}")
        try:
            peer = socket.create_connection(("127.0.0.1", self.args.live_rtsp), timeout=10)
            peer.settimeout(None)
            peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            peer.sendall(buf)
        except OSError:
            c.close()
            return

        def pipe(a, b):
            try:
                while True:
                    d = a.recv(65536)
                    if not d:
                        break
                    b.sendall(d)
            except OSError:
                pass
            for s in (a, b):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        back = threading.Thread(target=pipe, args=(peer, c), daemon=True)
        back.start()
        pipe(c, peer)
        back.join(timeout=10)
        c.close()
        peer.close()

    def drop(self):
        with self.lock:
            conns, self.conns = self.conns, []
        for conn in conns:
            conn.stop_play.set()
            try:
                # A recv blocked on the socket keeps it open past close(): shut it first.
                conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        return len(conns)


import urllib.request  # noqa: E402  (parse_http_list)


def fill_queue(listener):
    """Connections of our own that fill the listener's pending queue (one more
    than a backlog of 1), so the kernel drops a client's handshake until they go."""
    listener.listen(1)
    fillers = []
    for _ in range(2):
        s = socket.socket(listener.family, socket.SOCK_STREAM)
        s.connect(listener.getsockname())
        fillers.append(s)
    return fillers


def drain_queue(listener, fillers, backlog):
    for _ in fillers:
        listener.accept()[0].close()
    for s in fillers:
        s.close()
    listener.listen(backlog)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--auth", choices=("none", "basic", "digest"), default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="admin")
    ap.add_argument("--interval", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--recordings", default="", help="start/end[,start/end...] in local clock readings")
    ap.add_argument("--events", default="", help="code|when|value[,...]")
    ap.add_argument("--rtsp-port", type=int, default=-1, help="serve RTSP replay on this port (0: any)")
    ap.add_argument("--rtsp-auth", choices=("none", "basic", "digest"), default="none")
    ap.add_argument("--live-rtsp", type=int, default=0,
                    help="hand RTSP connections that are not replays to this loopback port")
    ap.add_argument("--accept-after", type=int, default=0, help="ms the listeners take no connection")
    args = ap.parse_args()
    if not args.host.startswith("127.") and args.host != "::1":
        sys.exit("loopback only")

    class Server(ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in args.host else socket.AF_INET

        def server_bind(self):
            # HTTPServer names itself by a reverse lookup of its address, which
            # waits on the computer's resolver; the name is never used here.
            socketserver.TCPServer.server_bind(self)
            self.server_name, self.server_port = self.server_address[:2]

        def handle_error(self, request, client_address):
            report_handler_error()

    server = Server((args.host, args.port), Handler)
    server.daemon_threads = True
    server.camera = Camera(args)
    server.stopping = threading.Event()

    def read_stdin():
        for line in sys.stdin:
            server.camera.command(line.strip())

    threading.Thread(target=read_stdin, daemon=True).start()
    server.replay = None
    if args.rtsp_port >= 0:
        server.replay = ReplayServer(args, server.stopping)
    held = []
    if args.accept_after > 0:
        held.append((server.socket, fill_queue(server.socket), server.request_queue_size))
        if server.replay:
            held.append((server.replay.sock, fill_queue(server.replay.sock), 8))
    if server.replay:
        log(f"RTSP READY {server.replay.port}")
    log(f"READY {server.server_address[1]}")
    if held:
        server.stopping.wait(args.accept_after / 1000.0)
        for listener, fillers, backlog in held:
            drain_queue(listener, fillers, backlog)
    if server.replay:
        threading.Thread(target=server.replay.run, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
