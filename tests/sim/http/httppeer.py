#!/usr/bin/python3
"""A device web server for the HTTP helper's tests, on 127.0.0.1.

Prints "listening <port>" once ready. Pages:
  /echo             200 with the request (method, path, headers, body) as JSON
  /basic            Basic authentication with --user/--password; 401 page otherwise
  /digest           always 401 with a Digest challenge only
  /redirect-always  302 to /elsewhere every time
  /redirect-once    302 on the first request, 200 afterwards
  /hits             JSON of how often each path was asked for
  /hang             reads the request and never answers
"""
import argparse
import base64
import json
import socketserver
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

hits = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body, headers=(), ctype="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def describe(self, body):
        with lock:
            count = hits.get(self.path, 0)
        return json.dumps({"method": self.command, "path": self.path, "hits": count,
                           "headers": [[k, v] for k, v in self.headers.items()],
                           "body": body.decode("latin-1")})

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            hits[self.path] = hits.get(self.path, 0) + 1
            count = hits[self.path]
        page = "<html><body>401 Unauthorized</body></html>"
        if self.path == "/echo":
            self.reply(200, self.describe(body))
        elif self.path == "/basic":
            want = "Basic " + base64.b64encode(
                (args.user + ":" + args.password).encode()).decode()
            if self.headers.get("Authorization") == want:
                self.reply(200, self.describe(body))
            else:
                self.reply(401, page, [("WWW-Authenticate", 'Basic realm="device"')], "text/html")
        elif self.path == "/digest":
            self.reply(401, page, [("WWW-Authenticate",
                                    'Digest realm="device", nonce="abc123", qop="auth"')], "text/html")
        elif self.path == "/redirect-always":
            self.reply(302, "", [("Location", "/elsewhere")], "text/html")
        elif self.path == "/redirect-once":
            if count == 1:
                self.reply(302, "", [("Location", "/elsewhere")], "text/html")
            else:
                self.reply(200, "arrived", (), "text/plain")
        elif self.path == "/hits":
            with lock:
                self.reply(200, json.dumps(hits))
        elif self.path == "/hang":
            time.sleep(120)
        else:
            self.reply(404, "no such page", (), "text/plain")

    do_GET = handle_any
    do_POST = handle_any


class Server(ThreadingHTTPServer):
    def server_bind(self):
        # HTTPServer names itself by a reverse lookup of its address, which
        # waits on the computer's resolver; the name is never used here.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


parser = argparse.ArgumentParser()
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
args = parser.parse_args()
server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("listening %d" % server.server_address[1], flush=True)
server.serve_forever()
