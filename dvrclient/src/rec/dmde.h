// The older recording layout (db5, little-endian): the .dmd writer `dmde`
// that self-playing backups are packed with, and the facade `dbe` over one
// such writer or a db5 day-index file.
#pragma once

#include "dmd6.h"

namespace qelint {

constexpr int32_t kDmdeValidity = 45224;
constexpr int32_t kDbeValidity = 18564;
constexpr uint16_t kDmdeVersion = 1280;
// Longest frame an 18-bit entry length can name.
constexpr int32_t kDmdeMaxFrame = 262143;

struct dmde_frame_desc {
    uint8_t camera;
    int8_t slot;
    uint8_t b2;
    uint8_t key;
    uint8_t b4;
    uint8_t format_high;
    uint8_t format_low;
    uint8_t b7;
    uint32_t mask1;
    uint32_t mask2;
    int32_t time;
    const uint8_t *data;
    int32_t length;
};

struct dmde;
struct dbe;

dmde *dmde_open(const char *path, int64_t base);
void dmde_close(dmde *writer);
int dmde_new_day(dmde *writer, int year, int month, int day);
int64_t dmde_write_frame(dmde *writer, const dmde_frame_desc *frame);
int64_t dmde_add_event(dmde *writer, const dmd6_event *entry);
int dmde_set_camera(dmde *writer, const char *dvr, int count);
int dmde_set_model(dmde *writer, const char *model);
int dmde_set_channel_name(dmde *writer, const char *name, int camera);

dbe *dbe_open(const char *path, int64_t base);
void dbe_close(dbe *facade);
int dbe_new_day(dbe *facade, int year, int month, int day);
int64_t dbe_write_frame(dbe *facade, const dmde_frame_desc *frame);
int64_t dbe_add_event(dbe *facade, const dmd6_event *entry);
int dbe_set_camera(dbe *facade, const char *dvr, int count);
int dbe_set_channel_name(dbe *facade, const char *name, int camera);
int dbe_set_model(dbe *facade, const char *model);

} // namespace qelint
