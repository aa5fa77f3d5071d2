"""The event session of the PWT DVR simulator (imported by pwt_sim.py).

A login with 0 at offset 44 opens an event session. Every request that
arrives on it is logged, besides its RX line, as
  EVREQ conn=<n> cmd=<c> p16=<hex> p20=<hex> t=<monotonic seconds>
Each request 81 then sends the records of --events, a ';'-separated list:
  s:M20,M24,M28,FLAG   an event-status record (masks in hex, flag 0 or 1)
  t:L                  an event-text record of L payload bytes made of
                       "\\r\\n\\r\\n"-ended blocks
  x:CH:TIME:PATH[:CUT] the text of the file PATH (its "\\n" sent as "\\r\\n")
                       as a text record of channel CH with TIME at 28;
                       with CUT, as two records, the first of CUT bytes
--event-pieces N writes them cut into N pieces, 50 ms apart (1: one write);
--event-loops N sends them N times, 10 ms apart (0: until the client goes).
"""

import struct
import threading
import time


def add_arguments(p):
    p.add_argument("--events", default="")
    p.add_argument("--event-pieces", type=int, default=1)
    p.add_argument("--event-loops", type=int, default=1)


def status_record(record, masks, flag):
    lt = time.localtime()
    raw = {36: lt.tm_year - 2000, 37: lt.tm_mon, 38: lt.tm_mday, 39: lt.tm_hour, 40: lt.tm_min, 41: lt.tm_sec}
    return record(5, 35, {20: masks[0], 24: masks[1], 28: masks[2], 32: flag}, raw_bytes=raw)


def event_text(length):
    blocks = b""
    i = 0
    while len(blocks) < length:
        blocks += b"EVENT=MOTION\r\nCH=%d\r\nSEQ=%d\r\n\r\n" % (i % 16, i)
        i += 1
    if length < 4:
        return b"\r\n\r\n"[:length]
    return blocks[:length - 4] + b"\r\n\r\n"


def script_bytes(record, script):
    out = b""
    for item in filter(None, script.split(";")):
        kind, _, spec = item.partition(":")
        if kind == "s":
            v = [int(x, 16) for x in spec.split(",")]
            out += status_record(record, v[0:3], v[3])
        elif kind == "t":
            payload = event_text(int(spec))
            out += record(5, 82, {20: 1, 24: len(payload)}, payload)
        elif kind == "x":
            out += fixture_records(record, spec)
    return out


def fixture_text(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def fixture_records(record, spec):
    """x:CH:TIME:PATH[:CUT]: a fixture's text as one or two text records."""
    parts = spec.split(":")
    channel, stamp, path = int(parts[0]), int(parts[1]), parts[2]
    text = fixture_text(path)
    cut = int(parts[3]) if len(parts) > 3 else len(text)
    out = b""
    for piece in (text[:cut], text[cut:]):
        if piece:
            out += record(5, 82, {20: channel, 24: len(piece), 28: stamp}, piece)
    return out


def send_script(conn, record, log):
    data = script_bytes(record, conn.a.events)
    if not data:
        return
    pieces = max(1, conn.a.event_pieces)
    step = -(-len(data) // pieces)
    loop = 0
    while conn.a.event_loops == 0 or loop < conn.a.event_loops:
        if loop:
            time.sleep(0.01)
        for k in range(0, len(data), step):
            if k:
                time.sleep(0.05)
            if not conn.send(data[k:k + step], faulty=False):
                return
        loop += 1
        log("EVSENT conn=%d bytes=%d pieces=%d loop=%d" % (conn.n, len(data), pieces, loop))


def serve(conn, record, log):
    """The requests of an accepted event session until the client closes."""
    while True:
        rec = conn.recv_exact(76)
        if rec is None:
            return
        kind, cmd, p16, p20 = struct.unpack_from("<IIII", rec, 8)
        log("RX conn=%d kind=%d cmd=%d len=%d %s" % (conn.n, kind, cmd, len(rec), rec.hex()))
        log("EVREQ conn=%d cmd=%d p16=%x p20=%x t=%.3f" % (conn.n, cmd, p16, p20, time.monotonic()))
        if kind == 5 and cmd == 81:
            # on its own thread, so the requests that follow are still read
            threading.Thread(target=send_script, args=(conn, record, log), daemon=True).start()
