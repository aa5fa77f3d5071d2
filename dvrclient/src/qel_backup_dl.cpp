// Downloads of a backup session: one AVI file per camera (kind 1) or a
// self-playing program (kind 2), from the DVR's download records.
#include "qel_backup.h"

int qel_backup_download_be(backup_record *s)
{
    int32_t range[4];
    uint32_t mask;
    vrk_thread_lock(s->head.worker);
    for (int i = 0; i < 4; ++i)
        range[i] = s->range[i];
    mask = s->cam_mask;
    vrk_thread_unlock(s->head.worker);
    if (backup_check_range(s, range, mask) != 0) {
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return 1;
    }
    return 1;
}

int qel_backup_download_le(backup_record *s) { return qel_backup_download_be(s); }
