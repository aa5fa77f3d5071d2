#!/usr/bin/python3
"""Camera-side simulator in front of the RTSP peer.

The camera family's HTTP tunnel is ONE connection: the client sends
"GET <path> HTTP/1.0" with x-sessioncookie, the camera answers "200 OK" and
the same connection then carries plain RTSP and interleaved media. This
simulator answers that GET (--tunnel) and relays the rest to an upstream
RTSP server. It can also demand Digest with qop=auth on every request
(--digest-qop USER:PASS), checking each answer before relaying it without
the Authorization line, cut the upstream bytes into small pieces
(--chunk N) so that answers and '$' frames arrive split across reads, and
log the client's interleaved frames (the back channel) instead of relaying
them. With --tunnel2 it answers the two-connection tunnel instead: a GET
connection that carries the answers and media, and a POST connection, tied
to it by the same x-sessioncookie, whose body is the Base64 of the
requests; each decoded request is logged and relayed. Log lines on stdout:
READY, TUNNEL, AUTH, BACK, REQ.
"""
import base64
import argparse
import hashlib
import os
import socket
import sys
import threading
import time


def log(*parts):
    print(*parts, flush=True)


def read_until(sock, buf, marker):
    while marker not in buf:
        d = sock.recv(65536)
        if not d:
            return None, buf
        buf += d
    i = buf.index(marker) + len(marker)
    return buf[:i], buf[i:]


def parse_params(value):
    out = {}
    for part in value.split(","):
        if "=" in part:
            k, v = part.split("=", 1)
            out[k.strip().lower()] = v.strip().strip('"')
    return out


def header(lines, name):
    for line in lines:
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None


class Digest:
    def __init__(self, cred):
        self.user, self.password = cred.split(":", 1)
        self.realm = "sim"
        self.nonce = os.urandom(8).hex()
        self.opaque = os.urandom(4).hex()
        self.seen_nc = 0

    def challenge(self):
        return (f'Digest realm="{self.realm}", nonce="{self.nonce}", qop="auth", '
                f'opaque="{self.opaque}", algorithm=MD5')

    def check(self, method, value):
        if not value or not value.startswith("Digest "):
            return False, "none"
        p = parse_params(value[7:])
        h = lambda s: hashlib.md5(s.encode()).hexdigest()  # noqa: E731
        ha1 = h(f"{self.user}:{self.realm}:{self.password}")
        ha2 = h(f"{method}:{p.get('uri', '')}")
        want = h(f"{ha1}:{self.nonce}:{p.get('nc', '')}:{p.get('cnonce', '')}:auth:{ha2}")
        nc = int(p.get("nc", "0"), 16)
        ok = (p.get("qop") == "auth" and p.get("response") == want and p.get("opaque") == self.opaque
              and nc > self.seen_nc)
        if ok:
            self.seen_nc = nc
        return ok, f"nc={p.get('nc')} uri={p.get('uri')}"


GETS = {}
GETS_LOCK = threading.Lock()


def serve_two(client, args):
    """One side of a two-connection tunnel: the GET side relays the
    upstream bytes down, the POST side decodes the requests and relays them
    up."""
    head, buf = read_until(client, b"", b"\r\n\r\n")
    if head is None:
        client.close()
        return
    lines = head.decode(errors="replace").split("\r\n")
    cookie = header(lines, "x-sessioncookie") or "-"
    log(f"TUNNEL {lines[0]} cookie={cookie} accept={header(lines, 'Accept')} "
        f"type={header(lines, 'Content-Type')} length={header(lines, 'Content-Length')}")
    if lines[0].startswith("GET "):
        up = socket.create_connection(("127.0.0.1", args.upstream), timeout=10)
        up.settimeout(None)
        with GETS_LOCK:
            GETS[cookie] = up
        client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n"
                       b"Cache-Control: no-cache\r\n\r\n")
        pump_down(up, client, args)
        return
    with GETS_LOCK:
        up = GETS.get(cookie)
    if up is None:
        log(f"TUNNEL no GET for cookie={cookie}")
        client.close()
        return
    encoded = buf
    plain = b""
    try:
        while True:
            usable = len(encoded) - len(encoded) % 4
            # Each request is encoded on its own, padding included: decode
            # group by group.
            for i in range(0, usable, 4):
                plain += base64.b64decode(encoded[i:i + 4], validate=True)
            encoded = encoded[usable:]
            while b"\r\n\r\n" in plain:
                request, plain = plain.split(b"\r\n\r\n", 1)
                lines = request.decode(errors="replace").split("\r\n")
                log(f"REQ {lines[0]} cseq={header(lines, 'CSeq') or '0'} base64=yes")
                up.sendall(request + b"\r\n\r\n")
            d = client.recv(65536)
            if not d:
                return
            encoded += d
    except (OSError, ValueError) as e:
        log(f"TUNNEL POST ended: {e}")
    finally:
        client.close()


def serve(client, args):
    if args.tunnel2:
        return serve_two(client, args)
    up = None
    try:
        buf = b""
        if args.tunnel:
            head, buf = read_until(client, buf, b"\r\n\r\n")
            if head is None:
                return
            lines = head.decode(errors="replace").split("\r\n")
            cookie = header(lines, "x-sessioncookie") or "-"
            authz = header(lines, "Authorization")
            log(f"TUNNEL {lines[0]} cookie={cookie} accept={header(lines, 'Accept')} "
                f"auth={'-' if authz is None else repr(authz)}")
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n"
                           b"Cache-Control: no-cache\r\n\r\n")
        up = socket.create_connection(("127.0.0.1", args.upstream), timeout=10)
        up.settimeout(None)
        threading.Thread(target=pump_down, args=(up, client, args), daemon=True).start()
        digest = Digest(args.digest_qop) if args.digest_qop else None
        while True:
            while len(buf) < 4:
                d = client.recv(65536)
                if not d:
                    return
                buf += d
            if buf[:1] == b"$":
                n = int.from_bytes(buf[2:4], "big")
                while len(buf) < n + 4:
                    d = client.recv(65536)
                    if not d:
                        return
                    buf += d
                pkt = buf[4:4 + n]
                log(f"BACK ch={buf[1]} len={n} pt={pkt[1] & 0x7f if n > 1 else -1} "
                    f"seq={int.from_bytes(pkt[2:4], 'big') if n > 3 else -1}")
                buf = buf[4 + n:]
                continue
            head, buf = read_until(client, buf, b"\r\n\r\n")
            if head is None:
                return
            text = head.decode(errors="replace")
            lines = text.split("\r\n")
            method = lines[0].split(" ", 1)[0]
            cseq = header(lines, "CSeq") or "0"
            log(f"REQ {lines[0]} cseq={cseq}")
            if digest:
                ok, what = digest.check(method, header(lines, "Authorization"))
                log(f"AUTH {'ok' if ok else 'refused'} {method} {what}")
                if not ok:
                    client.sendall((f"RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n"
                                    f"WWW-Authenticate: {digest.challenge()}\r\n\r\n").encode())
                    continue
                lines = [line for line in lines if not line.lower().startswith("authorization:")]
                head = "\r\n".join(lines).encode()
            up.sendall(head)
    except OSError:
        pass
    finally:
        for s in (client, up):
            try:
                if s:
                    s.close()
            except OSError:
                pass


def pump_down(up, client, args):
    # The first 16 KiB (every answer and the first frames) go out in pieces of
    # --chunk bytes, the rest in pieces of 1000 bytes, each piece on its own.
    sent = 0
    try:
        while True:
            d = up.recv(65536)
            if not d:
                break
            if args.chunk:
                i = 0
                while i < len(d):
                    n = args.chunk if sent < 16384 else 1000
                    client.sendall(d[i:i + n])
                    i += n
                    sent += n
                    time.sleep(0.0002)
            else:
                client.sendall(d)
    except OSError:
        pass
    finally:
        try:
            client.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--upstream", type=int, required=True)
    ap.add_argument("--tunnel", action="store_true")
    ap.add_argument("--tunnel2", action="store_true")
    ap.add_argument("--digest-qop")
    ap.add_argument("--chunk", type=int, default=0)
    args = ap.parse_args()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(8)
    log(f"READY {args.port}")
    while True:
        c, _ = srv.accept()
        threading.Thread(target=serve, args=(c, args), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
