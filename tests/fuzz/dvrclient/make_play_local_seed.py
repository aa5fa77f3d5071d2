#!/usr/bin/env python3
# A local play seed whose .dmd records cameras 0 and 1 from second 8 on,
# so that the player's start at second 4 skips the gap to the first
# recording: make_play_local_seed.py DB6_SEED OUT MODE, where DB6_SEED is a
# packed seed whose data.db6 part is taken over, MODE the mode byte.
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('dvrdb_gen', os.path.join(HERE, '../../fixtures/dvrdb/dvrdb_gen.py'))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)
sys.path.insert(0, HERE)
import pack_zero_runs  # noqa: E402


seed = pack_zero_runs.unpack(open(sys.argv[1], 'rb').read())
db6 = seed[4:4 + (seed[0] << 8 | seed[1])]
aus = gen.access_units()
src = open(gen.H264, 'rb').read()
dmd = gen.Dmd([2026, 12, 19], 1568, 0)
for j, t in enumerate((8, 9)):
    for c in (0, 1):
        off, ln = aus[(j + c) % len(aus)]
        dmd.frame(dict(camera=c, time=t, slot=0, key=1, width=640, height=360, rate=1, src=[off, ln], masks=[c, 0, 0]),
                  src[off:off + ln])
dmd.event(dict(kind=0, time=8, duration=3))
raw = bytes([len(db6) >> 8, len(db6) & 255, int(sys.argv[3], 0), 0]) + db6 + dmd.finish()
open(sys.argv[2], 'wb').write(pack_zero_runs.pack(raw))
