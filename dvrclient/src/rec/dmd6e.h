// The .dmd writer: one object per open file, owned by one worker thread.
#pragma once

#include "dmd6.h"

namespace qelint {

constexpr int32_t kDmd6eValidity = 426228;

struct dmd6e;

dmd6e *dmd6e_open(const char *path, int64_t base);
void dmd6e_close(dmd6e *writer);
int dmd6e_new_day(dmd6e *writer, uint16_t year, uint8_t month, uint8_t day);
int64_t dmd6e_write_frame(dmd6e *writer, const dmd6_frame_desc *frame);
int64_t dmd6e_add_event(dmd6e *writer, const dmd6_event *entry);
int dmd6e_set_camera(dmd6e *writer, int count, const char *model, const char *dvr);
int dmd6e_set_channel_name(dmd6e *writer, int camera, const char *name);
int dmd6e_store_info(dmd6e *writer, const uint32_t info[kDmdInfoWords]);

} // namespace qelint
