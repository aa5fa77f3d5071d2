#!/usr/bin/python3
"""Records what the PWT simulator sends on a live connection, as seeds of
fuzz_pwt_connection: a plain login, then device information, channel
status, logs, camera configuration and one channel's stream, every byte the
DVR wrote until it fell silent.

  record_connection_seeds.py OUT_DIR
"""
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SIM = os.path.join(ROOT, "tests", "sim", "pwt", "pwt_sim.py")
VIDEO = os.path.join(ROOT, "tests", "fixtures", "rtp", "h264_640x360.h264")
MAGIC = bytes(range(1, 9))
HEADER = 76


def record(kind, cmd, fields=None):
    h = bytearray(HEADER)
    h[0:8] = MAGIC
    struct.pack_into("<II", h, 8, kind, cmd)
    for off, val in (fields or {}).items():
        struct.pack_into("<I", h, off, val & 0xFFFFFFFF)
    return bytes(h)


def login(user=b"admin", password=b"secret", session=100):
    h = bytearray(record(1, 0, {40: session, 44: 1}))
    h[16:24] = user[:8].ljust(8, b"\0")
    h[24:36] = password[:12].ljust(12, b"\0")
    h[48:64] = user[:16].ljust(16, b"\0")
    h[64:68] = b"OEM\0"
    h[72] = 0  # plain
    return bytes(h)


def drain(sock, quiet=0.4, limit=5.0):
    out = b""
    sock.settimeout(quiet)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        out += chunk
    return out


def session(extra, requests, password=b"secret"):
    sim = subprocess.Popen([sys.executable, SIM, "--port", "0", "--mask", "00" * 50] + extra,
                           stdout=subprocess.PIPE, text=True)
    try:
        port = None
        for line in sim.stdout:
            if line.startswith("READY "):
                port = int(line.split()[1])
                break
        sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        sock.sendall(login(password=password))
        got = drain(sock, quiet=0.3)
        for r in requests:
            sock.sendall(r)
            got += drain(sock)
        sock.close()
        return got
    finally:
        sim.terminate()
        sim.wait(5)


def main():
    out = sys.argv[1]
    control = [record(5, 72), record(5, 61), record(5, 102), record(5, 74, {24: 3}), record(5, 75, {24: 2}),
               record(5, 76, {16: 1})]
    seeds = {
        # selector byte 0: the live session
        "live_replies": (["--status-n", "3", "--status-ex-n", "2", "--log-total", "4", "--camconfig",
                          "FISHEYE=1\\nLENS=2", "--message", "hello", "--devinfo", "VER=2.1 LOG=1"], control),
        "live_stream": (["--video", VIDEO, "--loops", "1", "--audio"], [record(5, 0, {16: 1})]),
        "live_refused": (["--refuse-plain"], []),
    }
    for name, (extra, requests) in seeds.items():
        data = session(extra, requests)
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\0" + data)
        print(name, len(data))


if __name__ == "__main__":
    main()
