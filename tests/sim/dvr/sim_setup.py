"""Remote-setup commands of the DVR simulator (dvr_sim.py loads this).

0x55AA: 0x1312 setup check (u32 --setup-check, 0 allows), 0x1311 module
number (the text --module-number and a NUL).
0x5AA5: 0x0600 capabilities (the text --caps and a NUL; --caps-fault
nonul leaves the NUL out, extra adds a byte after it), 0x0601 start
(u32 --setup-start, 0 allows).
The module, configuration and image files themselves are DVR files
(--files).
"""

import struct

DEFAULT_CAPS = "dll:/dvr/rs.win32.7z conf:/dvr/setup.conf img:/dvr/setup.png log:L1"


def add_arguments(p):
    p.add_argument("--setup-check", type=lambda s: int(s, 0), default=0)
    p.add_argument("--module-number", default="7")
    p.add_argument("--caps", default=DEFAULT_CAPS)
    p.add_argument("--caps-fault", choices=["nonul", "extra"])
    p.add_argument("--setup-start", type=lambda s: int(s, 0), default=0)


def handle_le(conn, cmd, body):
    a = conn.a
    if cmd == 0x1312:
        conn.reply_le(cmd, struct.pack("<i", a.setup_check))
    elif cmd == 0x1311:
        conn.reply_le(cmd, a.module_number.encode() + b"\0", binary=False)
    else:
        return False
    return True


def handle_be(conn, cmd, body):
    a = conn.a
    if cmd == 0x0600:
        text = a.caps.encode()
        if a.caps_fault != "nonul":
            text += b"\0"
        if a.caps_fault == "extra":
            text += b"x"
        conn.reply_be(cmd, text, binary=False)
    elif cmd == 0x0601:
        conn.reply_be(cmd, struct.pack(">i", a.setup_start))
    else:
        return False
    return True
