#!/usr/bin/env python3
"""Seeds of fuzz_pdiplugin_decoder: media headers laid out as the plug-ins
fill them (shared/pdi/pdirecords.h) around frames of the RTP fixtures' raw
streams (the first access unit, the first JPEG picture) and sound of the
audio fixtures."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, '..', '..', 'fixtures')
OUT = os.path.join(HERE, '..', 'corpus', 'fuzz_pdiplugin_decoder')


def video(codec, width, height, kind):
    return struct.pack('<iiiiiihBB', 32, codec, width, height, 1, kind, 1, 0, 0)


def audio(codec, channels, rate, clock, config=b''):
    cfg = (bytes([len(config)]) + config).ljust(64, b'\0')
    body = struct.pack('<iiiii', 0, codec, channels, rate, clock) + cfg + struct.pack('<Qi', 0, 0)
    body = body.ljust((len(body) + 7) // 8 * 8, b'\0')
    return struct.pack('<i', len(body)) + body[4:]


def first_unit(data, start):
    """The bytes before the second access unit delimiter (or start code of a
    picture after the first)."""
    i = data.find(start, 4)
    return data[:i] if i > 0 else data


def seed(name, flags, header, frame):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(bytes([flags, len(header)]) + header + frame)


def main():
    os.makedirs(OUT, exist_ok=True)
    h264 = open(os.path.join(FIX, 'rtp', 'h264_640x360.h264'), 'rb').read()
    h265 = open(os.path.join(FIX, 'rtp', 'h265_1920x1080.h265'), 'rb').read()
    jpeg = open(os.path.join(FIX, 'rtp', 'jpeg_320x240.mjpeg'), 'rb').read()
    wav = open(os.path.join(FIX, 'audio', 'tone_s16_8000_stereo.wav'), 'rb').read()
    key = first_unit(h264, b'\x00\x00\x00\x01\x09')
    seed('h264_key', 1 | (2 << 3), video(3, 640, 360, 1), key)
    seed('h264_key_process', 1 | 4, video(3, 640, 360, 1), key)
    seed('h265_key', 1 | (1 << 3), video(4, 1920, 1080, 1), h265[:6000])
    end = jpeg.find(b'\xff\xd9')
    seed('jpeg', 1, video(1, 320, 240, 1), jpeg[:end + 2])
    seed('pcm', 2, audio(1, 2, 16, 8000), wav[44:44 + 640])
    seed('g711u', 2, audio(2, 1, 8000, 8000), bytes(range(256)) + bytes(64))
    seed('aac_config', 2, audio(5, 1, 32000, 16000, b'\x14\x08'), bytes(200))
    seed('audio_short_header', 2, audio(2, 1, 8000, 8000)[:20], bytes(160))


if __name__ == '__main__':
    main()
