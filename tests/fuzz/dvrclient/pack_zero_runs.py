#!/usr/bin/env python3
# Packs the zero runs of seed files in place, as fuzz_zero_runs.h unpacks
# them: n + 1 zero bytes (n < 256) become 0x00 n.
import sys


def pack(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i]:
            out.append(data[i])
            i += 1
            continue
        j = i
        while j < len(data) and data[j] == 0 and j - i < 256:
            j += 1
        out += bytes([0, j - i - 1])
        i = j
    return bytes(out)


# The bytes fuzz_zero_runs.h makes of a packed input (a lone zero at the end
# stays a zero).
def unpack(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i]:
            out.append(data[i])
            i += 1
        elif i + 1 < len(data):
            out += bytes(data[i + 1] + 1)
            i += 2
        else:
            out.append(0)
            i += 1
    return bytes(out)


if __name__ == '__main__':
    for path in sys.argv[1:]:
        with open(path, 'rb') as f:
            data = f.read()
        with open(path, 'wb') as f:
            f.write(pack(data))
