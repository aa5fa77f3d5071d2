#!/usr/bin/python3
"""Setup archives for the unpacking tests, made with 7zz.

  /usr/bin/python3 make_7z.py OUTDIR [many]

OUTDIR/src holds the tree that is packed (a folder, an executable, data of
several sizes). Archives, one per line printed as "<kind> <file>":
  good     lzma.7z, lzma2.7z, bcj.7z (BCJ with LZMA); with "many" only
           many.7z (5,000 files, each in a block of its own, the header not
           packed)
  hostile  dotdot.7z ("../x"), absolute.7z ("/x"), deep.7z ("a/../../x"),
           unicode.7z (a unit above 0x7F): made with -mhc=off and one name
           renamed in place, the header CRCs fixed
  method   deflate64.7z (a method the reader lacks)
  damaged  damaged.7z (a byte of the packed stream changed)
  claims   farheader.7z (a header said to lie exabytes past the file's end),
           hugeheader.7z (a packed header said to unpack to 1 TiB),
           hugeblock.7z (a block said to unpack to 1 TiB), the CRCs fixed
"""

import os
import struct
import subprocess
import sys
import zlib


def run(args, cwd):
    subprocess.run(["7zz"] + args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def fix_crcs(data):
    data = bytearray(data)
    offset, size = struct.unpack_from("<QQ", data, 12)
    header = data[32 + offset:32 + offset + size]
    struct.pack_into("<I", data, 28, zlib.crc32(header) & 0xFFFFFFFF)
    struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])) & 0xFFFFFFFF)
    return bytes(data)


def number(value):
    """A header number: the first byte's leading ones count the bytes after it."""
    for extra in range(8):
        if value < 1 << (8 * extra + 7 - extra):
            first = (0xFF << (8 - extra)) & 0xFF | (value >> (8 * extra))
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    return b"\xff" + value.to_bytes(8, "little")


def header_replaced(path, old, new):
    """The archive with one run of its header replaced, sizes and CRCs fixed."""
    data = bytearray(open(path, "rb").read())
    offset, size = struct.unpack_from("<QQ", data, 12)
    header = bytes(data[32 + offset:32 + offset + size])
    assert header.count(old) == 1, old
    header = header.replace(old, new)
    data[32 + offset:] = header
    struct.pack_into("<Q", data, 20, len(header))
    return fix_crcs(data)


def renamed(path, old, new):
    data = open(path, "rb").read()
    a, b = old.encode("utf-16-le"), new.encode("utf-16-le")
    assert len(a) == len(b) and data.count(a) == 1, (old, new)
    return fix_crcs(data.replace(a, b))


def make_many(out):
    files = os.path.join(out, "files")
    os.makedirs(files, exist_ok=True)
    for i in range(5000):
        with open(os.path.join(files, "f%d" % i), "wb") as f:
            f.write(b"%d" % i)
    run(["a", "-t7z", "-bd", "-ms=off", "-mhc=off", os.path.join(out, "many.7z"), "."], files)
    print("good many.7z")


def main():
    out = os.path.abspath(sys.argv[1])
    if sys.argv[2:] == ["many"]:
        make_many(out)
        return
    src = os.path.join(out, "src")
    os.makedirs(os.path.join(src, "conf"), exist_ok=True)
    with open(os.path.join(src, "rs.win32.exe"), "wb") as f:
        f.write(b"#!/bin/sh\n" + bytes(range(256)) * 40)
    os.chmod(os.path.join(src, "rs.win32.exe"), 0o755)
    with open(os.path.join(src, "conf", "setup.ini"), "wb") as f:
        f.write(b"[setup]\nlang=en\n" * 300)
    with open(os.path.join(src, "empty.txt"), "wb"):
        pass
    for name, method in (("lzma", ["-m0=LZMA"]), ("lzma2", ["-m0=LZMA2"]),
                         ("bcj", ["-m0=BCJ", "-m1=LZMA"])):
        run(["a", "-t7z", "-bd"] + method + [os.path.join(out, name + ".7z"), "."], src)
        print("good %s.7z" % name)
    # Names of the lengths the hostile ones take.
    plain = os.path.join(out, "plain")
    os.makedirs(plain, exist_ok=True)
    for name in ("kkkk", "qq", "abcdefghi", "wxyz"):
        with open(os.path.join(plain, name), "wb") as f:
            f.write(b"hostile " + name.encode())
    base = os.path.join(out, "plain.7z")
    run(["a", "-t7z", "-bd", "-mhc=off", base, "."], plain)
    for kind, old, new in (("dotdot", "kkkk", "../x"), ("absolute", "qq", "/x"),
                           ("deep", "abcdefghi", "a/../../x"), ("unicode", "wxyz", "w\u00e9yz")):
        with open(os.path.join(out, kind + ".7z"), "wb") as f:
            f.write(renamed(base, old, new))
        print("hostile %s.7z" % kind)
    run(["a", "-t7z", "-bd", "-m0=Deflate64", os.path.join(out, "deflate64.7z"), "."], src)
    print("method deflate64.7z")
    data = bytearray(open(os.path.join(out, "lzma.7z"), "rb").read())
    data[32 + 200] ^= 0x55
    with open(os.path.join(out, "damaged.7z"), "wb") as f:
        f.write(bytes(data))
    print("damaged damaged.7z")
    data = bytearray(open(base, "rb").read())
    struct.pack_into("<Q", data, 20, 0xF9000000000000AE)
    struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])) & 0xFFFFFFFF)
    claims = {
        "farheader": bytes(data),
        # The packed header's unpacked size, then a block's, as 7zz wrote them.
        "hugeheader": header_replaced(os.path.join(out, "lzma.7z"), b"\x0c" + number(214), b"\x0c" + number(1 << 40)),
        "hugeblock": header_replaced(base, b"\x0c" + number(0x33), b"\x0c" + number(1 << 40)),
    }
    for kind, archive in claims.items():
        with open(os.path.join(out, kind + ".7z"), "wb") as f:
            f.write(archive)
        print("claims %s.7z" % kind)


if __name__ == "__main__":
    main()
