"""The export-size exchange of the PWT DVR simulator (imported by pwt_sim.py).

With --size-exchange MODE every connection (with --search: every plain
login, the search session's being scrambled) speaks the short blocking
exchange a client uses to learn an export's size: the login (kind 1), the
configuration (72), the overlap probe (48) and the size request (62), each
answered once as MODE scripts it:
  good         every request answered: 72 with --devinfo, 48 with the
               204-byte reply (u32 --overlap-count, u32 --overlap-id), 62 with
               --size-high and --size-low
  refuse       the login answered with 0 instead of 4097
  silent       nothing is answered; the connection stays until the client goes
  bigconfig    72 answered with a text of 4,096 bytes (over a 4 KiB buffer)
  fullconfig   as good, 72 with a text of 4,020 bytes (76 + 4,020: exactly 4 KiB)
  shortconfig  72 answered with a bare header (no text)
Every request is logged as an RX line with its bytes, and
  SIZECLOSED conn=<n> reset=<0|1>   the client went away (1: by a reset)
"""

import socket
import struct

HEADER = 76
MODES = ("good", "refuse", "silent", "bigconfig", "fullconfig", "shortconfig")


def add_arguments(p):
    p.add_argument("--size-exchange", choices=MODES, default=None)


def wanted(args, first):
    """With --search too, only plain logins (the exchange's) are taken: the
    search session logs in scrambled on the same port."""
    return args.size_exchange is not None and (not args.search or first[72] != 11)


def serve(conn, first, record, log):
    """Runs the exchange on a connection whose first record was read."""
    a = conn.a
    mode = a.size_exchange
    rec = first
    while True:
        kind, cmd = struct.unpack_from("<II", rec, 8)
        if kind == 1:
            log("LOGIN conn=%d form=plain session=%d field44=%d oem=%d,%d user=%s %s" % (
                conn.n, struct.unpack_from("<I", rec, 40)[0], struct.unpack_from("<I", rec, 44)[0], rec[69],
                rec[70], rec[48:64].rstrip(b"\0").decode("utf-8", "replace"),
                "refused" if mode == "refuse" else "ok"))
        if mode != "silent":
            reply = answer(a, mode, kind, cmd, record)
            if reply is not None:
                conn.send(reply, faulty=False)
        try:
            rec = conn.recv_exact(HEADER)
        except ConnectionResetError:
            log("SIZECLOSED conn=%d reset=1" % conn.n)
            return
        if rec is None:
            log("SIZECLOSED conn=%d reset=0" % conn.n)
            return
        log("RX conn=%d kind=%d cmd=%d len=%d %s" % (conn.n, *struct.unpack_from("<II", rec, 8), len(rec),
                                                      rec.hex()))


def answer(a, mode, kind, cmd, record):
    if kind == 1:
        return record(1, 0x1001 if mode != "refuse" else 0, {12: 0x1001 if mode != "refuse" else 0, 40: a.channels})
    if kind != 5:
        return None
    if cmd == 72:
        if mode == "shortconfig":
            return record(5, 72, {16: 1, 20: 0})
        if mode in ("bigconfig", "fullconfig"):
            n = 4096 if mode == "bigconfig" else 4096 - HEADER
            text = b"X" * (n - 1) + b"\0"
        else:
            text = a.devinfo.encode() + b"\0"
        return record(5, 72, {16: 1, 20: len(text)}, text)
    if cmd == 48:
        block = bytearray(128)
        struct.pack_into("<II", block, 0, a.overlap_count, a.overlap_id)
        return record(5, 48, {}, bytes(block))
    if cmd == 62:
        return record(5, 62, {}, struct.pack("<II", a.size_high & 0xFFFFFFFF, a.size_low & 0xFFFFFFFF))
    return None
