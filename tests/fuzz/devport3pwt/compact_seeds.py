#!/usr/bin/env python3
"""Writes an input of a PWT record target in the compact form pwt_pieces.h
reads: the bytes a DVR sends, with every run of zeros long enough to gain
written as a run. The target's own leading bytes (--keep, 2 for the search
target) stay as they are.

    compact_seeds.py --keep 2 PLAIN COMPACT
    compact_seeds.py --keep 2 --expand COMPACT PLAIN   (the way back)
"""
import argparse
import re

RUN = b"\xe7\x5a"
LONGEST = (1 << 24) - 1
MAX_EXPANDED = 1 << 20


def compact(body: bytes) -> bytes:
    out = bytearray()
    pos = 0
    # A run costs five bytes: shorter runs of zeros stay as they are.
    for m in re.finditer(rb"\x00{6,}|" + re.escape(RUN), body):
        out += body[pos:m.start()]
        if m.group() == RUN:
            out += RUN + b"\x00\x00\x00"
        else:
            n = len(m.group())
            while n:
                step = min(n, LONGEST)
                out += RUN + step.to_bytes(3, "little")
                n -= step
        pos = m.end()
    out += body[pos:]
    return bytes(out)


def expand(body: bytes) -> bytes:
    out = bytearray()
    pos = 0
    while pos < len(body) and len(out) < MAX_EXPANDED:
        at = body.find(RUN[:1], pos)
        if at < 0 or at + 5 > len(body) or body[at + 1] != RUN[1]:
            end = len(body) if at < 0 else at + 1
            out += body[pos:end]
            pos = end
            continue
        out += body[pos:at]
        n = int.from_bytes(body[at + 2:at + 5], "little")
        out += RUN if n == 0 else bytes(min(n, MAX_EXPANDED))
        pos = at + 5
    return bytes(out[:MAX_EXPANDED])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--keep", type=int, default=0, help="leading bytes that stay as they are")
    p.add_argument("--expand", action="store_true", help="compact to plain instead")
    p.add_argument("source")
    p.add_argument("target")
    a = p.parse_args()
    data = open(a.source, "rb").read()
    head, body = data[:a.keep], data[a.keep:]
    body = expand(body) if a.expand else compact(body)
    if not a.expand and expand(body) != data[a.keep:]:
        raise SystemExit(f"{a.source}: its compact form does not expand back to it")
    open(a.target, "wb").write(head + body)


if __name__ == "__main__":
    main()
