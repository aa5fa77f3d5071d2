// Check of a backup folder's data.db6 against its .dmd files, and the
// rebuild of data.db6 from them. No .dmd file is ever deleted: one that
// cannot be read stays on disk and is left out of the index.
#pragma once

#include "dmd6.h"

namespace qelint {

using db6_progress_cb = void (*)(const char *text, void *user);

void db6_set_check_callback(db6_progress_cb cb, void *user);
void db6_set_rebuild_callback(db6_progress_cb cb, void *user);

// 0 passed; -1 or -3 failed.
int db6_check(const char *folder, const char *database);
// 0 done; -1 failed.
int db6_rebuild(const char *folder, const char *database);

int db6_check_dirs(const char *folder, int fd, const db6_header &header);
int db6_check_tail(const char *folder, int fd, const db6_header &header);
// The .dmd file's event totals checked and, when they differ, mended; its
// day block as it stands after into *after when given.
int dmd_check_totals(const char *path, dmd6_day *after = nullptr);
int db6_rebuild_day(const char *folder, uint32_t id, int fd, db6_header *header);
int db6_count_day_dirs(const char *folder);

} // namespace qelint
