#!/usr/bin/python3
"""DVRNS fake on loopback: the DVR location service of the plug-ins' tests.

  /usr/bin/python3 dvrns_fake.py --address 127.0.0.N [--port 9991] --mask HEX [--no-accept]

Listens on address:port (TCP; 9991 is fixed by the protocol, so each test
takes a loopback address of its own; --port 0 takes a free one) and prints
"READY <address> <port>" with the port it listens on. With --no-accept it
listens but never accepts: connections complete in the backlog, unanswered.
Each connection's request is read by the handler of its kind, told apart
by its size (both start alike; the 4096-byte one arrives in one write):
  LOOKUP (4096 bytes): magic 0x6AF1 (F1 6A), code 4, payload length 17;
    the 17 payload bytes are unscrambled with the mask (the PWT credential
    mask, one per server); id = bytes 0..7, password = bytes 8..15, each up
    to its first zero byte.
  DVRNS (76 bytes): magic 0x6AF1, code 4, result 0, payload length 17,
    zero bytes after the payload; the payload unscrambled holds the id in
    bytes 0..7 (up to its first zero byte) and zero bytes 8..16.
Logged per request, in order:
  LOOKUP id=<hex> password=<hex> scenario=<name>
  DVRNS id=<hex of the 8 id bytes> request=<hex of the 76 bytes> mode=<name>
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
DVRNS modes, by the id text from DVRNS_MODES; any other id gets "good":
  good      success, address 192.168.0.10
  short5    the first 5 bytes of the good reply, then closed
  badmagic  the good reply with a wrong magic
  overlen   payload length 8 stated, the 4 address bytes sent, then closed
  code5     result code 5 ("Not registered dvr"), no payload
  len0/len3 success with a payload of 0 or 3 bytes (6 or 9 bytes in all)
  split     the good reply in three segments (3, 5, the rest) 200 ms apart
  len65535  payload length 65535 stated and all of it sent
  silent    no reply; the connection stays open until the client goes
  self      success, the address the fake listens on
The golden request of the id "ABCDEFGHIJ" under the tests' mask (byte i of
the mask is i * 37 + 11) is GOLDEN_ABCDEFGHIJ; --check-golden rebuilds it.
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

DVRNS_REQUEST_SIZE = 76
DVRNS_PAYLOAD = 17

# DVRNS modes: id text (at most 8 bytes) -> mode.
DVRNS_MODES = {
    "good": "good",
    "short5": "short5",
    "badmagic": "badmagic",
    "overlen": "overlen",
    "code5": "code5",
    "len0": "len0",
    "len3": "len3",
    "split": "split",
    "len65535": "len65535",
    "silent": "silent",
    "self": "self",
}

GOLDEN_ABCDEFGHIJ = (
    "f16a04001100"
    "4a72163eda82ae46"
    "33587da2c7ec11365b"
    + "00" * (DVRNS_REQUEST_SIZE - 23)
)

LOCK = threading.Lock()


def log(line):
    with LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Server:
    def __init__(self, args):
        self.address = args.address
        self.port = args.port
        self.no_accept = args.no_accept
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

    def handle_dvrns(self, sock, block):
        magic, code, result, length = struct.unpack_from("<HBbH", block, 0)
        if magic != MAGIC or code != 4 or result != 0 or length != DVRNS_PAYLOAD \
                or any(block[HEADER + DVRNS_PAYLOAD:]):
            log("BAD dvrns magic=%04x code=%d result=%d length=%d" % (magic, code, result, length))
            return False
        payload = self.scramble(block[HEADER:HEADER + DVRNS_PAYLOAD])
        if any(payload[8:]):
            log("BAD dvrns payload=%s" % payload.hex())
            return False
        ident = payload[0:8].split(b"\0", 1)[0]
        mode = DVRNS_MODES.get(ident.decode("utf-8", "replace"), "good")
        log("DVRNS id=%s request=%s mode=%s" % (payload[0:8].hex(), block.hex(), mode))
        return self.answer_dvrns(sock, mode)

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

    def answer_dvrns(self, sock, mode):
        good = self.reply(0, bytes([192, 168, 0, 10]))
        if mode == "good":
            sock.sendall(good)
        elif mode == "short5":
            sock.sendall(good[:5])
            return False
        elif mode == "badmagic":
            sock.sendall(self.reply(0, bytes([192, 168, 0, 10]), magic=0x1234))
        elif mode == "overlen":
            sock.sendall(self.reply(0, bytes([192, 168, 0, 10]), length=8))
            return False
        elif mode == "code5":
            sock.sendall(self.reply(5, b""))
        elif mode == "len0":
            sock.sendall(self.reply(0, b""))
        elif mode == "len3":
            sock.sendall(self.reply(0, bytes([192, 168, 0])))
        elif mode == "split":
            for part in (good[:3], good[3:8], good[8:]):
                sock.sendall(part)
                time.sleep(0.2)
        elif mode == "self":
            sock.sendall(self.reply(0, self.address_bytes(self.address)))
        elif mode == "len65535":
            sock.sendall(self.reply(0, bytes([192, 168, 0, 10]) + bytes(65531)))
        elif mode == "silent":
            while sock.recv(4096):
                pass
        return True

    def read_request(self, sock):
        """(kind, bytes) of one request; kind None when it is cut short."""
        head = self.recv_exact(sock, DVRNS_REQUEST_SIZE)
        if head is None:
            return None, b""
        # The 4096-byte request comes in one write: its rest is already here.
        sock.settimeout(0.5)
        try:
            more = sock.recv(LOOKUP_SIZE - DVRNS_REQUEST_SIZE)
        except socket.timeout:
            more = b""
        finally:
            sock.settimeout(None)
        if not more:
            return "dvrns", head
        rest = self.recv_exact(sock, LOOKUP_SIZE - DVRNS_REQUEST_SIZE - len(more))
        if rest is None:
            return None, b""
        return "lookup", head + more + rest

    def serve_one(self, sock):
        try:
            kind, block = self.read_request(sock)
            if kind is None:
                log("BAD short request")
                return
            handler = self.handle_lookup if kind == "lookup" else self.handle_dvrns
            if not handler(sock, block):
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
        log("READY %s %d" % (self.address, listener.getsockname()[1]))
        if self.no_accept:
            while True:
                time.sleep(60)
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=self.serve_one, args=(sock,), daemon=True).start()


def test_mask():
    return bytes((i * 37 + 11) & 0xFF for i in range(50))


def check_golden():
    class Args:
        address, port, mask, no_accept = "127.0.0.1", 0, test_mask().hex(), False
    server = Server(Args())
    payload = (b"ABCDEFGHIJ"[:8]).ljust(DVRNS_PAYLOAD, b"\0")
    built = struct.pack("<HBbH", MAGIC, 4, 0, DVRNS_PAYLOAD) + server.scramble(payload)
    built = built.ljust(DVRNS_REQUEST_SIZE, b"\0")
    print(built.hex())
    return built.hex() == GOLDEN_ABCDEFGHIJ


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=9991)
    p.add_argument("--mask", default="")
    p.add_argument("--no-accept", action="store_true")
    p.add_argument("--check-golden", action="store_true")
    args = p.parse_args()
    if args.check_golden:
        sys.exit(0 if check_golden() else 1)
    Server(args).run()


if __name__ == "__main__":
    main()
