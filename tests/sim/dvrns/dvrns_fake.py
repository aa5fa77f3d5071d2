#!/usr/bin/python3
"""DVRNS fake on loopback: the DVR location service of the plug-ins' tests.

  /usr/bin/python3 dvrns_fake.py --address 127.0.0.N [--port 9991] --mask HEX

Listens on address:port (TCP; 9991 is fixed by the protocol, so each test
takes a loopback address of its own) and prints "READY <address> <port>".
Each connection's request is read by the handler of its kind:
  LOOKUP (4096 bytes): magic 0x6AF1 (F1 6A), code 4, payload length 17;
    the 17 payload bytes are unscrambled with the mask (the PWT credential
    mask, one per server); id = bytes 0..7, password = bytes 8..15, each up
    to its first zero byte.
Logged per request, in order:
  LOOKUP id=<hex> password=<hex> scenario=<name>
  BAD <reason>                      a request the fake refuses (then closes)
The answer comes from the scenario table by the id (its text); an id that
is not in the table gets "ok". Scenarios:
  ok        success, address 10.0.0.25
  self      success, the address the fake listens on
  code<N>   result code N (0..255 as a byte), no payload
  len0      success, payload length 0
  len2      success, payload length 2 (10, 0)
  huge      payload length 4091 announced
  badmagic  the reply with a wrong magic
  pieces    the ok reply in pieces: 3 bytes, 5 bytes, the rest
  trailing  the ok reply followed by 20 more bytes
  silent    no reply; the connection stays open until the client goes
  close     the connection closed without a reply
"""
import argparse
import socket
import struct
import sys
import threading
import time

MAGIC = 0x6AF1
LOOKUP_SIZE = 4096
HEADER = 6

# Scenario table: id text -> scenario name. Plain on purpose: one line each.
SCENARIOS = {
    "ok": "ok",
    "self": "self",
    "dvr9": "code9",
    "dvr11": "code11",
    "dvr200": "code200",
    "dvr1": "code1",
    "len0": "len0",
    "len2": "len2",
    "huge": "huge",
    "badmagic": "badmagic",
    "pieces": "pieces",
    "trailing": "trailing",
    "silent": "silent",
    "close": "close",
}

LOCK = threading.Lock()


def log(line):
    with LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Server:
    def __init__(self, args):
        self.address = args.address
        self.port = args.port
        self.mask = bytes.fromhex(args.mask) if args.mask else bytes(50)

    def scramble(self, data):
        return bytes(b ^ self.mask[i] if i < len(self.mask) else b for i, b in enumerate(data))

    def recv_exact(self, sock, n):
        out = b""
        while len(out) < n:
            chunk = sock.recv(n - len(out))
            if not chunk:
                return None
            out += chunk
        return out

    # ---- request kinds: one handler each ----

    def handle_lookup(self, sock, block):
        magic, code, result, length = struct.unpack_from("<HBbH", block, 0)
        if magic != MAGIC or code != 4 or length != 17:
            log("BAD lookup magic=%04x code=%d length=%d" % (magic, code, length))
            return False
        payload = self.scramble(block[HEADER:HEADER + 17])
        ident = payload[0:8].split(b"\0", 1)[0]
        password = payload[8:16].split(b"\0", 1)[0]
        scenario = SCENARIOS.get(ident.decode("utf-8", "replace"), "ok")
        log("LOOKUP id=%s password=%s scenario=%s" % (ident.hex(), password.hex(), scenario))
        self.answer(sock, scenario)
        return scenario != "close"

    # ---- answers ----

    def reply(self, result, payload, magic=MAGIC, length=None):
        body = self.scramble(payload)
        return struct.pack("<HBbH", magic, 4, result, len(payload) if length is None else length) + body

    def address_bytes(self, text):
        return bytes(int(x) for x in text.split("."))

    def answer(self, sock, scenario):
        ok = self.reply(0, self.address_bytes("10.0.0.25"))
        if scenario == "ok":
            sock.sendall(ok)
        elif scenario == "self":
            sock.sendall(self.reply(0, self.address_bytes(self.address)))
        elif scenario.startswith("code"):
            code = int(scenario[4:])
            sock.sendall(self.reply(code if code < 128 else code - 256, b""))
        elif scenario == "len0":
            sock.sendall(self.reply(0, b""))
        elif scenario == "len2":
            sock.sendall(self.reply(0, bytes([10, 0])))
        elif scenario == "huge":
            sock.sendall(self.reply(0, self.address_bytes("10.0.0.25"), length=4091))
        elif scenario == "badmagic":
            sock.sendall(self.reply(0, self.address_bytes("10.0.0.25"), magic=0x1234))
        elif scenario == "pieces":
            for part in (ok[:3], ok[3:8], ok[8:]):
                sock.sendall(part)
                time.sleep(0.05)
        elif scenario == "trailing":
            sock.sendall(ok + bytes(range(20)))
        elif scenario == "silent":
            while sock.recv(4096):
                pass
        elif scenario == "close":
            pass

    def serve_one(self, sock):
        try:
            # Every request kind starts with its magic; the lookup is the only kind yet.
            block = self.recv_exact(sock, LOOKUP_SIZE)
            if block is None:
                log("BAD short request")
                return
            if not self.handle_lookup(sock, block):
                return
            # The client keeps an answered connection open: wait for it to go.
            sock.settimeout(30)
            try:
                while sock.recv(4096):
                    pass
            except OSError:
                pass
        finally:
            sock.close()

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((self.address, self.port))
        listener.listen(16)
        log("READY %s %d" % (self.address, self.port))
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=self.serve_one, args=(sock,), daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=9991)
    p.add_argument("--mask", default="")
    Server(p.parse_args()).run()


if __name__ == "__main__":
    main()
