"""Search commands of the DVR simulator, answered from a recording folder of
the fixture generator (tests/fixtures/dvrdb): its data.db6 day records and
the .dmd files of their slots.

  --search-folder DIR    the folder the DVR has recorded (data.db6, day folders)
  --search-items LIST    extra items "start:duration:code,..." on every day of
                         the DB4 index (protocol mode 1)
  --search-header V,I,D,T  the 0x1100 answer's version and record sizes
  --search-fault KIND    itemlen (an event item's length runs past its page),
                         more (pages past the announced counts: full event
                         pages, day records and items without end), init4 (a
                         4-byte 0x1100 body), months (5000 months announced),
                         days (a day count above 31 per month), short (every
                         search reply cut to half its body), halfmaps (the
                         same for all but the fixed replies: date
                         information, selections, the index header)

0x5AA5: 0x0400 date information, 0x0404 months, 0x0405 select a day, 0x0410
hours, 0x0411 minutes of an hour, 0x0412 seconds of a minute, 0x0413 event
pages. 0x55AA modes 2 and 3: 0x1110, 0x1114, 0x1115, 0x1116, 0x1117, 0x1119.
Mode 1 (DB4 index): 0x1000 keep-alive, 0x1100 header, 0x1103 day records,
0x1104 day start, 0x1107 items.

Replies of pipelined requests are held until the requests they belong with
have all arrived (every hour of a day map, every month of a month table, the
first three event pages, the first two day-record pages and first three item
pages); a client that waits for a reply first stalls the DVR for 3 s, logged
  STALL conn=<n> cmd=<hex> held=<replies>
Every search reply written is logged, in order, as
  TX conn=<n> cmd=<hex> len=<body bytes>
"""

import calendar
import os
import select
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fixtures', 'dvrdb'))
import dvrdb_gen  # noqa: E402

DAY, HOUR = 7900, 488
BE_CMDS = {0x0400, 0x0404, 0x0405, 0x0410, 0x0411, 0x0412, 0x0413}
LE_CMDS = {0x1110, 0x1114, 0x1115, 0x1116, 0x1117, 0x1119, 0x1000, 0x1100, 0x1103, 0x1104, 0x1107}
STALL_SECONDS = 3.0
FIXED = {0x0400, 0x0405, 0x1110, 0x1115, 0x1100, 0x1104}


def add_arguments(p):
    p.add_argument("--search-folder")
    p.add_argument("--search-items", default="")
    p.add_argument("--search-header", default="0x40000,40,704,32")
    p.add_argument("--search-fault", choices=["itemlen", "more", "init4", "months", "days", "short", "halfmaps", "dateresult"])


class Folder:
    """What the DVR has recorded: the day records of data.db6 in chain order,
    each with its events and per-minute second masks from its .dmd files."""

    def __init__(self, path):
        self.path = path
        self.days = []
        if not path:
            return
        b = open(os.path.join(path, 'data.db6'), 'rb').read()
        _, _, _, count, first, _, _ = struct.unpack_from('>IHHIIII', b, 0)
        off = first
        while off and len(self.days) < count and off + 13600 <= len(b):
            rec, off, _ = dvrdb_gen.read_db6_record(b, off)
            rec['rec'] = {tuple(int(x) for x in k.split('/')): int(v) for k, v in rec['rec'].items()}
            rec['evt'] = {tuple(int(x) for x in k.split('/')): int(v) for k, v in rec['evt'].items()}
            rec['flags'] = {int(k): v for k, v in rec['flags'].items()}
            self.days.append(rec)

    def slot_file(self, day, slot):
        if not (day['flags'].get(slot, 0) & 0x40):
            return None
        return dvrdb_gen.read_dmd_day(os.path.join(self.path, '%08d' % day['id'], '%03d.dmd' % slot))

    def events(self, day):
        """(kind, hour, minute, sec2, duration) of the day's .dmd files in slot order."""
        out = []
        for slot in sorted(day['flags']):
            info = self.slot_file(day, slot)
            if not info:
                continue
            b = info['buf']
            first = struct.unpack_from('>Q', b, 8)[0]
            block = struct.unpack_from('>Q', b, first + 6416)[0]
            seen = 0
            while block and block + 17544 <= len(b) and seen < 64:
                n = min(sum(struct.unpack_from('>288I', b, block + 8)), 1024)
                for j in range(n):
                    out.append(struct.unpack_from('>BBBBI', b, block + 1160 + 16 * j))
                block = struct.unpack_from('>Q', b, block)[0]
                seen += 1
        return out

    def seconds(self, day, camera, hour, minute):
        """Recorded and event second masks of one camera's minute."""
        info = self.slot_file(day, (hour * 60 + minute) // 10)
        if not info:
            return 0, 0
        b = info['buf']
        ho = info['hours'].get((camera, hour), 0)
        if not ho or ho + HOUR > len(b):
            return 0, 0
        mo = struct.unpack_from('>Q', b, ho + 8 * minute)[0]
        v1568 = struct.unpack_from('>H', b, 4)[0] == 1568
        size = 968 if v1568 else 488
        if not mo or mo + size > len(b):
            return 0, 0
        rec = 0
        for s in range(60):
            if struct.unpack_from('>Q', b, mo + 8 * (2 * s if v1568 else s))[0]:
                rec |= 1 << s
        evt = struct.unpack_from('>Q', b, mo + size - 8)[0]
        return rec, evt


class Search:
    """The search state of one connection."""

    def __init__(self, conn, log):
        self.c = conn
        self.a = conn.a
        self.log = log
        self.show = 0xFFFFFFFF
        self.filt = 0
        self.record_mode = True
        self.folder = FOLDERS.setdefault(self.a.search_folder, Folder(self.a.search_folder))
        self.listed = []
        self.months = []
        self.selected = None
        self.kinds = None
        self.held = []
        self.hold_cmd = None
        self.hold_needed = 0
        self.day_cursor = 0
        self.item_cursor = 0
        self.items = []

    # Replies, held while a pipelined group is still arriving.
    def send(self, cmd, body, big_endian):
        if self.a.search_fault == "short" or (self.a.search_fault == "halfmaps" and cmd not in FIXED):
            body = body[:len(body) // 2]
        form = ">HHI" if big_endian else "<HHI"
        magic = 0x5AA5 if big_endian else 0x55AA
        self.c.write(struct.pack(form, magic, cmd, len(body)) + body)
        self.log("TX conn=%d cmd=%04x len=%d" % (self.c.n, cmd, len(body)))

    def hold(self, cmd, needed):
        self.hold_cmd = cmd
        self.hold_needed = needed

    def reply(self, cmd, body, big_endian):
        if self.hold_cmd == cmd and self.hold_needed > 0:
            self.held.append((cmd, body, big_endian))
            if len(self.held) >= self.hold_needed:
                self.flush()
            else:
                ready, _, _ = select.select([self.c.conn], [], [], STALL_SECONDS)
                if not ready:
                    self.log("STALL conn=%d cmd=%04x held=%d" % (self.c.n, cmd, len(self.held)))
                    self.flush()
            return
        self.send(cmd, body, big_endian)

    def flush(self):
        held, self.held = self.held, []
        self.hold_cmd, self.hold_needed = None, 0
        for cmd, body, be in held:
            self.send(cmd, body, be)

    # What the DVR lists.
    def qualifying(self, record_mode, show, filt, kinds):
        hidden = ~show & 0xFFFFFFFF
        out = []
        for d in self.folder.days:
            if record_mode:
                bank = d['evt'] if filt else d['rec']
                if any(v for (c, h), v in bank.items() if not (hidden >> c) & 1):
                    out.append((d, 0))
            else:
                count = sum(n for k, n in enumerate(d['counters']) if kinds[k])
                if count:
                    out.append((d, count))
        return out

    def month_table(self):
        months = {}
        for d, _ in self.listed:
            y, m, day = d['date']
            months.setdefault((y, m), [0] * 32)[day] += 1
        return [(y, m, v) for (y, m), v in sorted(months.items())]

    def select_day(self, y, m, day, value):
        rank = 0
        for i, (d, count) in enumerate(self.listed):
            if tuple(d['date']) == (y, m, day):
                if rank == value:
                    self.selected = (d, count)
                    return i, d['id'], count
                rank += 1
        self.selected = None
        return -1, -1, 0

    def day_events(self):
        if not self.selected:
            return []
        d = self.selected[0]
        return [e for e in self.folder.events(d) if self.kinds is None or self.kinds[e[0]]]

    # 0x5AA5
    def be(self, cmd, body):
        cams = self.a.cameras
        if cmd == 0x0400:
            flag, show = struct.unpack_from(">II", body)
            self.show = show
            self.record_mode = flag == 1
            if self.record_mode:
                filt = struct.unpack_from(">I", body, 8)[0]
                self.filt = filt
                self.kinds = None
            else:
                masks = struct.unpack_from(">5I", body, 8)
                hidden = ~show & 0xFFFFFFFF
                kinds = [((masks[k // 32] >> (k % 32)) & 1) if k < 160 else 0 for k in range(288)]
                for n in range(32):
                    if (hidden >> n) & 1:
                        kinds[n] = kinds[64 + n] = kinds[96 + n] = 0
                self.kinds = kinds
                self.filt = 0
            self.listed = self.qualifying(self.record_mode, show, self.filt, self.kinds)
            self.months = self.month_table()
            months, days = len(self.months), len(self.listed)
            if self.a.search_fault == "months":
                months = 5000
            elif self.a.search_fault == "days":
                days = 32 * max(1, months)
            last = self.listed[-1][0]['date'] if self.listed else [0, 0, 0]
            # dateresult: the DVR's storage is not ready (result 1)
            result = 1 if self.a.search_fault == "dateresult" else 0
            self.reply(cmd, struct.pack(">6I", result, months, days, *last), True)
        elif cmd == 0x0404:
            out = b"".join(struct.pack(">34I", y, m, *v) for y, m, v in self.months)
            self.reply(cmd, out, True)
        elif cmd == 0x0405:
            y, m, d, value = struct.unpack_from(">4I", body)
            self.reply(cmd, struct.pack(">iii", *self.select_day(y, m, d, value)), True)
        elif cmd == 0x0410:
            rec = [0] * cams
            evt = [0] * cams
            if self.selected:
                d = self.selected[0]
                hidden = ~self.show & 0xFFFFFFFF
                for c in range(cams):
                    if (hidden >> c) & 1:
                        continue
                    for h in range(24):
                        if d['rec'].get((c, h)) and not self.filt:
                            rec[c] |= 1 << h
                        if d['evt'].get((c, h)):
                            evt[c] |= 1 << h
            hours = 0
            for v in rec + evt:
                hours |= v
            self.hold(0x0411, bin(hours).count("1"))
            self.reply(cmd, struct.pack(">%dQ" % (2 * cams), *(rec + evt)), True)
        elif cmd == 0x0411:
            h = struct.unpack_from(">I", body)[0]
            d = self.selected[0] if self.selected else None
            hidden = ~self.show & 0xFFFFFFFF
            rec = [0 if not d or (hidden >> c) & 1 or self.filt else d['rec'].get((c, h), 0) for c in range(cams)]
            evt = [0 if not d or (hidden >> c) & 1 else d['evt'].get((c, h), 0) for c in range(cams)]
            self.reply(cmd, struct.pack(">%dQ" % (2 * cams), *(rec + evt)), True)
        elif cmd == 0x0412:
            h, m = struct.unpack_from(">II", body)
            d = self.selected[0] if self.selected else None
            hidden = ~self.show & 0xFFFFFFFF
            pairs = [self.folder.seconds(d, c, h, m) if d and not (hidden >> c) & 1 else (0, 0) for c in range(cams)]
            rec = [0 if self.filt else r for r, _ in pairs]
            self.reply(cmd, struct.pack(">%dQ" % (2 * cams), *(rec + [e for _, e in pairs])), True)
        elif cmd == 0x0413:
            first, count = struct.unpack_from(">II", body)
            events = self.day_events()
            if first == 0:
                self.hold(0x0413, 3)
            if self.a.search_fault == "more":
                page = [(i, events[i % len(events)]) for i in range(first, first + count)] if events else []
            else:
                page = [(i, events[i]) for i in range(first, min(first + count, len(events)))]
            out = struct.pack(">I", len(page))
            for k, (i, e) in enumerate(page):
                item = self.be_item(i, e)
                if self.a.search_fault == "itemlen" and k == len(page) - 1:
                    item = struct.pack(">H", 400) + item[2:]
                out += item
            self.reply(cmd, out, True)
        else:
            return False
        return True

    @staticmethod
    def be_item(i, e):
        kind, hour, minute, sec2, duration = e
        cls, sub = kind // 32, kind % 32
        fields = struct.pack("<I", i)[:3]
        if cls == 4:
            text = ("text %d" % i).encode()
            rest = bytes([cls, sub, hour, minute, sec2 // 2, sec2 & 1]) + fields + b"\0" + text
        else:
            state = (0x80 | (i & 1)) if cls == 3 and i % 3 else 0
            rest = bytes([cls, sub, hour, minute, sec2 // 2, sec2 & 1]) + fields + bytes([state])
            rest += struct.pack(">HHI", i & 0xFFFF, duration & 0xFFFF, 1500) + bytes([7, 9])
        return struct.pack(">H", len(rest)) + rest

    # 0x55AA modes 2 and 3
    def le23(self, cmd, body):
        if cmd == 0x1110:
            record_mode = struct.unpack_from("<I", body)[0] == 1
            self.show, self.filt = 0xFFFF, 0
            if record_mode:
                self.kinds = None
                self.listed = self.qualifying(True, 0xFFFF, 0, None)
            else:
                codes = body[4:100]
                self.kinds = [1 if k < 96 and codes[k] else 0 for k in range(288)]
                self.listed = self.qualifying(False, 0xFFFF, 0, self.kinds)
            self.months = self.month_table()
            last = self.listed[-1][0]['date'] if self.listed else [0, 0, 0]
            self.hold(0x1114, len(self.months))
            result = 1 if self.a.search_fault == "dateresult" else 0
            self.reply(cmd, struct.pack("<6I", result, len(self.months), len(self.listed), *last), False)
        elif cmd == 0x1114:
            index = struct.unpack_from("<I", body)[0]
            if index < len(self.months):
                y, m, v = self.months[index]
                self.reply(cmd, struct.pack("<34I", y, m, *v), False)
            else:
                self.reply(cmd, b"", False)
        elif cmd == 0x1115:
            y, m, d, value = struct.unpack_from("<4I", body)
            self.reply(cmd, struct.pack("<iii", *self.select_day(y, m, d, value)), False)
        elif cmd == 0x1116:
            masks = [0] * 16
            if self.selected:
                d = self.selected[0]
                for c in range(16):
                    for h in range(24):
                        if d['rec'].get((c, h)) or d['evt'].get((c, h)):
                            masks[c] |= 1 << h
            hours = 0
            for v in masks:
                hours |= v
            self.hold(0x1117, bin(hours).count("1"))
            self.reply(cmd, struct.pack("<16Q", *masks), False)
        elif cmd == 0x1117:
            h = struct.unpack_from("<I", body)[0]
            d = self.selected[0] if self.selected else None
            first = [d['rec'].get((c, h), 0) if d else 0 for c in range(16)]
            second = [d['evt'].get((c, h), 0) if d else 0 for c in range(16)]
            self.reply(cmd, struct.pack("<32Q", *(first + second)), False)
        elif cmd == 0x1119:
            first, count = struct.unpack_from("<II", body)
            events = [e for e in self.day_events() if e[0] < 96]
            if first == 0:
                self.hold(0x1119, 3)
            page = list(range(first, min(first + count, len(events))))
            out = struct.pack("<II", 0, len(page))
            for i in page:
                kind, hour, minute, sec2, duration = events[i]
                text = ("in %d" % i).encode() if 48 <= kind <= 63 else b""
                out += bytes([kind, hour, minute, sec2 // 2]) + struct.pack("<II", i, duration, ) + struct.pack("<I", len(text)) + text
            self.reply(cmd, out, False)
        else:
            return False
        return True

    # 0x55AA mode 1: the DB4 record index.
    def day_records(self):
        out = []
        for i, d in enumerate(self.folder.days):
            key = (i + 1) << 20
            y, m, day = d['date']
            out.append(dict(key=key, time=calendar.timegm((y, m, day, 0, 0, 0)), day=d))
        return out

    def day_record_bytes(self, records, i):
        r = records[i]
        nxt = records[i + 1]['key'] if i + 1 < len(records) else r['key']
        prev = records[i - 1]['key'] if i > 0 else r['key']
        return struct.pack("<6I", r['key'], nxt, prev, r['time'], 0, 0) + bytes(704 - 24)

    def day_items(self, record):
        d = record['day']
        items = []
        for c in range(16):
            for h in range(24):
                mask = d['rec'].get((c, h), 0)
                m = 0
                while m < 60:
                    if (mask >> m) & 1:
                        a = m
                        while m < 60 and (mask >> m) & 1:
                            m += 1
                        items.append((h * 3600 + a * 60, (m - a) * 60, c, b""))
                    else:
                        m += 1
        for part in self.a.search_items.split(","):
            if part:
                start, duration, code = (int(x, 0) for x in part.split(":"))
                text = ("in %d" % start).encode() if 48 <= code <= 63 else b""
                items.append((start, duration, code, text))
        return items

    def mode1(self, cmd, body):
        records = self.day_records()
        if cmd == 0x1000:
            self.reply(cmd, b"", False)
        elif cmd == 0x1100:
            if self.a.search_fault == "init4":
                self.reply(cmd, struct.pack("<I", 0), False)
                return True
            ver, info, day, item = (int(x, 0) for x in self.a.search_header.split(","))
            first = records[0]['key'] if records else 0
            last = records[-1]['key'] if records else 0
            info_rec = struct.pack("<10I", 0, first, last, 0, 0, 0x40000, 16, 1700000000, 0, 0)
            self.day_cursor = 0
            self.hold(0x1103, 2)
            self.reply(cmd, struct.pack("<5I", ver, info, day, item, len(records)) + info_rec + struct.pack("<I", 7),
                       False)
        elif cmd == 0x1103:
            n = struct.unpack_from("<I", body)[0]
            out = b""
            for _ in range(n):
                if self.day_cursor >= len(records):
                    if self.a.search_fault != "more" or not records:
                        break
                    out += self.day_record_bytes(records, self.day_cursor % len(records))
                else:
                    out += self.day_record_bytes(records, self.day_cursor)
                self.day_cursor += 1
            self.reply(cmd, out, False)
        elif cmd == 0x1104:
            key = struct.unpack_from("<I", body)[0]
            found = [r for r in records if r['key'] == key]
            self.items = self.day_items(found[0]) if found else []
            self.item_key = key
            self.item_cursor = 0
            self.hold(0x1107, 3)
            self.reply(cmd, struct.pack("<I", len(self.items)), False)
        elif cmd == 0x1107:
            n = struct.unpack_from("<I", body)[0]
            page = []
            while len(page) < n:
                if self.item_cursor >= len(self.items):
                    if self.a.search_fault != "more" or not self.items:
                        break
                page.append((self.item_cursor, self.items[self.item_cursor % len(self.items)]))
                self.item_cursor += 1
            out = struct.pack("<I", len(page))
            for i, (start, duration, code, text) in page:
                key = self.item_key | ((i + 1) & 0xFFFFF)
                out += struct.pack("<5IB7xI", key, key, key, start, duration, code, len(text)) + text
            self.reply(cmd, out, False)
        else:
            return False
        return True


FOLDERS = {}


def handle(conn, framing, cmd, body, log):
    """True when the command was a search command and has been answered."""
    if conn.a.search_folder is None and conn.a.search_fault is None:
        return False
    if cmd in conn.a.unanswered:
        return True
    s = getattr(conn, "search", None)
    if s is None:
        s = conn.search = Search(conn, log)
    if framing == "be":
        return cmd in BE_CMDS and s.be(cmd, body)
    if cmd not in LE_CMDS:
        return False
    if cmd in (0x1000, 0x1100, 0x1103, 0x1104, 0x1107):
        return s.mode1(cmd, body)
    return s.le23(cmd, body)
