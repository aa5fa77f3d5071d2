#!/usr/bin/env python3
"""Seeds of fuzz_dvrclient_play_frames from the DVR simulator's playback
answers (tests/sim/dvr/sim_play.py): byte 0 the framing and camera count,
then [u16 command, u16 length, body] records.

  make_play_corpus.py OUTDIR
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sim", "dvr"))
import sim_play  # noqa: E402


class Args:
    cameras = 4
    play_slots = "0"
    play_status = 7
    play_fault = None
    play_mode2 = False
    unanswered = set()


class Capture:
    def __init__(self):
        self.a = Args()
        self.out = []

    def reply_be(self, cmd, body):
        self.out.append((cmd, body))

    reply_le = reply_be


def record(cmd, body):
    body = body[:0xFFFF]
    return struct.pack("<HH", cmd, len(body)) + body


def seed(framing, exchange, mode2=False):
    c = Capture()
    c.a.play_mode2 = mode2
    p = sim_play.Play(c, lambda line: None)
    for framing_name, cmd, body in exchange:
        (p.be if framing_name == "be" else p.le)(cmd, body)
    return bytes([framing | (4 << 2)]) + b"".join(record(cmd, body) for cmd, body in c.out)


def mode2_block():
    # A 3-piece frame of tiny pieces, then one of 2 pieces.
    frames = struct.pack("<I", 3 | (1 << 24)) + struct.pack("<HHI", 3, 7, 4) * 3 + bytes(12)
    frames += struct.pack("<I", 2 | (1 << 24)) + struct.pack("<HHI", 3, 1, 4) * 2 + bytes(8)
    return record(0x8155, struct.pack("<HHIIi", 2, 0xFFFE, 20261219, 5000, 1000) + frames)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    start_be = struct.pack(">IIiIIII", 1, 4000, 1000, 0xFFFFFFFF, 0, 1, 0)
    seeds = {
        "be_play": seed(0, [("be", 0x0480, start_be), ("be", 0x0483, b""), ("be", 0x0483, b"")]),
        "be_step": seed(0, [("be", 0x0480, start_be), ("be", 0x0484, struct.pack(">i", 1)),
                            ("be", 0x0482, struct.pack(">11I", 2, 0, 5000, 0, 0, 0, 1, 0, 0, 0, 0))]),
        "be_audio_text": bytes([4 << 2]) + record(0x04C1, struct.pack(">I", 5000) + bytes(160)) +
        record(0x04E0, struct.pack(">I", 5000) + b"door open\0") + record(0x04A0, struct.pack(">IBBHBBBB", 5000, 1, 1, 0, 1, 0, 0, 0) + bytes(20)),
        "mode3_play": seed(2, [("le", 0x8150, struct.pack("<IIiIII", 1, 4000, 1000, 0, 0, 0)), ("le", 0x8155, b""), ("le", 0x8155, b""), ("le", 0x8155, b"")]),
        "mode2_play": seed(1, [("le", 0x8150, struct.pack("<IIiIII", 1, 4000, 1000, 0, 0, 0)), ("le", 0x8155, b""),
                               ("le", 0x8155, b""), ("le", 0x8155, b"")], mode2=True),
        "mode2_block": bytes([1 | (4 << 2)]) + mode2_block() + record(0x815A, struct.pack("<III", 20261219, 5000, 0) + bytes(80)),
    }
    for name, data in seeds.items():
        open(os.path.join(out, name), "wb").write(data)


if __name__ == "__main__":
    main()
