// Any bytes as the records of a DB4 main file and one chunk file: records of
// [target byte][u32 key][u16 length][value], stored with gdbm_store; then
// the find over every type range the first byte picks.
#include "fuzz_rec_scratch.h"

#include <rec/db4.h>

#include <cstdio>

using namespace qelint;

// Stores the input's records in two gdbm files, a main file and one chunk file in a folder beside
// it, then reopens the main file read-only through DbOpen. Each type range that finds something is
// walked from days to item heads. The files are removed at the end, so no input sees another's
// records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > fuzzrec::kMaxInput)
        return 0;
    const uint8_t pick = data[0];
    ++data;
    --size;
    const std::string dir = fuzzrec::scratch("fuzz_db4");
    const std::string main = dir + "/main.db4";
    const std::string chunkDir = dir + "/00100000";
    const std::string chunk = chunkDir + "/00000000.db4";
    mkdir(chunkDir.c_str(), 0755);
    GDBM_FILE files[2] = {gdbm_open(main.c_str(), 4096, GDBM_NEWDB, 0600, nullptr),
                          gdbm_open(chunk.c_str(), 4096, GDBM_NEWDB, 0600, nullptr)};
    size_t at = 0;
    for (int records = 0; records < 4096 && at + 7 <= size; ++records) {
        const int target = data[at] & 1;
        uint32_t key;
        std::memcpy(&key, data + at + 1, 4);
        size_t len = size_t(data[at + 5]) | size_t(data[at + 6]) << 8;
        at += 7;
        // A length past the end is cut to what is left: 300 with 10 bytes remaining stores 10 and
        // ends the loop.
        if (len > size - at)
            len = size - at;
        if (files[target]) {
            datum k{reinterpret_cast<char *>(&key), 4};
            datum v{reinterpret_cast<char *>(const_cast<uint8_t *>(data + at)), int(len)};
            gdbm_store(files[target], k, v, GDBM_REPLACE);
        }
        at += len;
    }
    // Closing releases gdbm's writer locks, which would keep a reader out.
    for (GDBM_FILE f : files)
        if (f)
            gdbm_close(f);
    if (db_data_s *db = DbOpen(main.c_str(), DB_MODE_RDONLY | DB_MODE_FIND, 0, 0)) {
        // The remainder keeps the lower bound within 0 to 95: a pick of 200 searches 8 to 95.
        const int ranges[][2] = {{0, 95}, {pick % 96, 95}, {48, 63}};
        for (const auto &r : ranges) {
            if (DbFindTypeSet(db, r[0], r[1]) <= 0)
                continue;
            db4_day days[8];
            const int n = DbFindDayRead(db, days, 8);
            for (int i = 0; i < n; ++i) {
                if (DbFindDaySet(db, days[i].key) <= 0)
                    continue;
                db4_item_head heads[16];
                // The batch size stays within 1 to 16, the room in heads.
                for (int batch = 0; batch < 64 && DbFindItemRead(db, heads, 1 + pick % 16) > 0; ++batch) {
                }
            }
        }
        DbClose(db);
    }
    unlink(chunk.c_str());
    // rmdir takes only an empty folder, so the chunk goes first.
    rmdir(chunkDir.c_str());
    unlink(main.c_str());
    return 0;
}
