#!/usr/bin/env python3
"""Seeds of fuzz_database_configrows: the rows of the configuration-file
seeds (the same table order and value form as the target reads), rows for the
tables those files leave empty, and the versions and schemas of earlier
releases. Run from the repository's root; writes
tests/fuzz/corpus/fuzz_database_configrows/."""
import os
import sqlite3
import struct

FILES = "tests/fuzz/corpus/fuzz_database_configfile"
OUT = "tests/fuzz/corpus/fuzz_database_configrows"

# The target's table list, in its order.
TABLES = ["tbl_system_infos", "tbl_devices", "tbl_eventpolicy", "tbl_device_groups",
          "tbl_users", "tbl_user_groups", "tbl_layouts", "tbl_favorites", "tbl_bookmarks",
          "tbl_informations", "tbl_map", "tbl_map_group", "tbl_map_item",
          "tbl_map_item_group", "tbl_relation_map_child", "tbl_relation_map_to_map_item"]
# The target's change list, by name.
CHANGES = ["devices-max-monitor", "devices-certificate", "devices-p2p", "devices-config-txt",
           "devices-fisheye", "devices-sequence", "devices-search-port", "devices-unique-key",
           "users-unique-key", "favorites-sequence", "map-order", "map-item-order",
           "no-version", "drop-map-item", "drop-layouts", "old-map-device", "old-map",
           "first-users", "unreadable-user-groups"]


def value(v):
    if v is None:
        return b"\x00"
    if isinstance(v, int):
        data = struct.pack("<q", v).rstrip(b"\x00") or b"\x00"
        if data[-1] & 0x80 and v >= 0:
            data += b"\x00"
        kind = 1
    elif isinstance(v, str):
        data, kind = v.encode(), 2
    else:
        data, kind = bytes(v), 3
    if len(data) < 63:
        return bytes([kind | len(data) << 2]) + data
    return bytes([kind | 63 << 2]) + struct.pack("<H", len(data)) + data


def row(table, values):
    return bytes([TABLES.index(table)]) + b"".join(value(v) for v in values)


def change(name):
    return bytes([255, CHANGES.index(name)])


def rows_of(path, tables, limit=3):
    db = sqlite3.connect(path)
    out = b""
    for t in tables:
        try:
            for r in db.execute("SELECT * FROM %s ORDER BY rowid LIMIT %d" % (t, limit)):
                out += row(t, r)
        except sqlite3.Error:
            pass
    db.close()
    return out


def version(v):
    return row("tbl_system_infos", ["SQLITE", v, "keep"])


DEVICE_XML = ('<?xml version="1.0"?><StreamUrl><Stream Index="0" Url="rtsp://10.0.0.5/0"/>'
              '</StreamUrl>')

seeds = {
    "empty": b"",
    "current-rows": rows_of(os.path.join(FILES, "current.db3"),
                            ["tbl_devices", "tbl_users", "tbl_user_groups", "tbl_layouts"]),
    "version10-map-rows": version("10") + change("devices-max-monitor")
    + rows_of(os.path.join(FILES, "version10-with-map.db3"),
              ["tbl_devices", "tbl_map", "tbl_relation_map_child"]),
    "other-tables": b"".join([
        row("tbl_device_groups", [None, 0, "hall", "1,2", "{dg}", 1]),
        row("tbl_eventpolicy", [None, 1, b"\x01\x00\x00\x00", "1", 2, b"\x02\x00", "2",
                                b"\xff" * 21, "{e}"]),
        row("tbl_favorites", [None, "f1", "<VKFavorite><Item Index=\"0\"/></VKFavorite>",
                              "{f1}", 1]),
        row("tbl_bookmarks", [None, "bm", 1, 0, 2, 2208988800, "detail", "{b}"]),
        row("tbl_informations", ["RESTORE_FAVORITE", "<VKFavorite/>"]),
        row("tbl_devices", [None, 0, 1, 4, "NVR", "recorder", "M1", "T", "", "PDI",
                            "10.0.0.5", "00:11:22:33:44:55", "", "admin", "pw", DEVICE_XML]),
    ]),
    "maps": b"".join([
        row("tbl_map", ["{m1}", "", "m1", "/maps", "m1.png", b"\x89PNG\r\n\x1a\n", 1]),
        row("tbl_map", ["{m2}", "{m1}", "m2", None, None, None, 2]),
        row("tbl_map_group", ["{g1}", "", "g1", 1]),
        row("tbl_map_item", ["{i1}", "{m1}", 1, "cam", "{g1}", "<cam/>", 1]),
        row("tbl_map_item_group", ["{ig}", "{m1}", "ig", 0x7f00ff00, 1]),
        row("tbl_relation_map_child", ["{m1}", "{m2}"]),
        row("tbl_relation_map_to_map_item", ["{m1}", "{i1}"]),
    ]),
    # Earlier releases: a version with the schema it had.
    # One change an input.
    "version0": version("0") + change("devices-unique-key")
    + row("tbl_devices", [None, 0, 1, 1, "IPCAM", "cam"]) + row("tbl_users", [None, "admin"]),
    "version0-users": version("0") + change("users-unique-key") + row("tbl_users", [None, "op"]),
    "version1": version("1") + change("devices-search-port"),
    "version2": version("2") + change("devices-sequence")
    + row("tbl_users", [None, "admin", "x", "admin", 1, 0, 5])
    + row("tbl_layouts", [None, 3, "fixed 3", "", "{l}"]),
    "version2-favorites": version("2") + change("favorites-sequence"),
    "version4": version("4") + change("devices-fisheye"),
    "version5": version("5") + change("devices-config-txt"),
    "version6": version("6") + change("devices-p2p"),
    "version6-old-maps": version("6") + change("old-map"),
    "version6-old-map-device": version("6") + change("old-map-device"),
    "version8": version("8") + change("map-order"),
    "version8-items": version("8") + change("map-item-order"),
    "version11-no-certificate": change("devices-certificate"),
    "no-version": change("no-version"),
    "no-map-items": version("9") + change("drop-map-item"),
    "no-layouts": change("drop-layouts"),
    "bad-version": version("x11"),
    "first-users": change("first-users") + row("tbl_users", [None, "admin"])
    + row("tbl_user_groups", [None, 0, "Administrator"]),
    "unreadable-user-groups": change("unreadable-user-groups"),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
