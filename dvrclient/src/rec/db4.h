// The DB4 record index of older DVRs, kept in GNU gdbm files: an info
// record, one record per day and one per item, the items of revision
// 0x40100 spread over 288 chunk files per day. Records are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gdbm.h>

namespace qelint {

constexpr int32_t kDb4Validity = 121823;
constexpr uint32_t kDb4Rev0 = 0x40000;
constexpr uint32_t kDb4Rev1 = 0x40100;
constexpr int DB_MODE_WRITE = 0x01;
constexpr int DB_MODE_FIND = 0x02;
constexpr int DB_MODE_DOWNLOAD = 0x04;
constexpr int DB_MODE_RDONLY = 0x10;
constexpr int MAX_TEXTIN = 2000;
constexpr int LOW_DB_TYPE_TEXTIN = 48;
constexpr int HIGH_DB_TYPE_TEXTIN = 63;
constexpr int kDb4Types = 96;
constexpr int kDb4Chunks = 288;
constexpr uint32_t kDb4DayMask = 0xFFF00000;
constexpr uint32_t kDb4ItemMask = 0x000FFFFF;

struct db4_info {
    uint32_t key;
    uint32_t first;
    uint32_t last;
    uint32_t word8[2];
    uint32_t revision;
    uint32_t channels;
    uint32_t created;
    uint32_t open_flag;
    uint32_t word32;
};
static_assert(sizeof(db4_info) == 40, "key and 36-byte value");

// Key and the 700-byte value.
struct db4_day {
    uint32_t key;
    uint32_t next;
    uint32_t prev;
    uint32_t time;
    uint32_t first_item;
    uint32_t last_item;
    uint32_t counts[kDb4Types];
    uint32_t word408;
    uint8_t chunks[kDb4Chunks];
    uint8_t tail[4];
};
static_assert(sizeof(db4_day) == 704, "key and 700-byte value");

// The 32 bytes a find returns per item.
struct db4_item_head {
    uint32_t key;
    uint32_t next;
    uint32_t prev;
    uint32_t start;
    uint32_t duration;
    uint8_t type;
    uint8_t other[7];
    uint32_t text_length;
};
static_assert(sizeof(db4_item_head) == 32, "item head");

struct db4_item {
    db4_item_head head;
    char text[MAX_TEXTIN + 1];
};

struct db4_chunk_info {
    uint32_t first;
    uint32_t last;
    uint32_t word8;
    uint32_t counts[kDb4Types];
};
static_assert(sizeof(db4_chunk_info) == 396, "chunk information value");
constexpr size_t kDb4ChunkInfoSize = 408;

struct db_data_s;

db_data_s *DbOpen(const char *path, int mode, int video, int channels);
int DbClose(db_data_s *db);
int DbInfoPut(db_data_s *db, const db4_info *info);
int DbDayInsert(db_data_s *db, const db4_day *day);
int DbDayReplace(db_data_s *db, const db4_day *day);
int DbDayGet(db_data_s *db, uint32_t key, db4_day *out);
int DbItemAdd(db_data_s *db, const db4_item *item);
int DbItemInsert(GDBM_FILE dbf, const db4_item *item);
int DbItemUpdate(db_data_s *db, const db4_item *item);
int DbItemReplace(GDBM_FILE dbf, const db4_item *item);
int DbItemGet(GDBM_FILE dbf, db4_item *item);
int DbFindTypeSet(db_data_s *db, int low, int high);
int DbFindDayRead(db_data_s *db, db4_day *out, int n);
int DbFindDaySet(db_data_s *db, uint32_t key);
int DbFindItemRead(db_data_s *db, db4_item_head *out, int n);
// A chunk file of a day, read-only; NULL when it cannot be opened or has no
// chunk information.
GDBM_FILE ChunkOpen(const db_data_s *db, uint32_t day, int chunk, db4_chunk_info *info);
GDBM_FILE DbHandle(const db_data_s *db);
const db4_info *DbInfo(const db_data_s *db);

} // namespace qelint
