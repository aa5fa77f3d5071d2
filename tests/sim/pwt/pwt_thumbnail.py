"""Thumbnails of the PWT DVR simulator's search session (imported by
pwt_sim.py and pwt_search.py).

With --thumbnail, a thumbnail request (control command 93: -1 at 16, the
date as six u32 at 20 to 40, the channel at 52) is answered with one
single-picture record (kind 19) of that channel: the first key frame of
--video, dated as asked (UTC stamp at 60, the date bytes as they stand).
  THUMB conn=<n> channel=<c> bytes=<b>
"""

import calendar
import struct


def add_arguments(p):
    p.add_argument("--thumbnail", action="store_true")


def wanted(args):
    return args.thumbnail


def serve(conn, record, rec, log):
    u32 = lambda off: struct.unpack_from("<I", rec, off)[0]
    year, month, day, hour, minute, second = (u32(off) for off in range(20, 44, 4))
    channel = u32(52)
    units = conn.dvr.units.get(100) or []
    key = next((au for au, is_key in units if is_key), b"")
    stamp = calendar.timegm((year, month, day, hour, minute, second)) if 1 <= month <= 12 else 0
    raw = {56: (year - 2000) & 0xFF, 57: month & 0xFF, 58: day & 0xFF, 59: hour & 0xFF, 72: minute & 0xFF,
           73: second & 0xFF, 75: 0x40}
    fields = {16: 0, 32: channel, 36: 640, 40: 360, 60: stamp}
    conn.send(record(19, len(key), fields, key, raw), media=True)
    log("THUMB conn=%d channel=%d bytes=%d" % (conn.n, channel, len(key)))
