/*
 * Routes the host's PTZ and trigger records to a live camera's overridable handlers and stores
 * each answer in the record. A record that fails the size check is left unwritten. Stream names
 * are returned through one buffer per thread.
 */
#include "pdiobjects.h"

#include <algorithm>
#include <cstring>

namespace {

char16_t *StreamNameBuffer()
{
    // Shared by all camera objects on a thread, so the next name written replaces the text behind
    // an earlier pointer.
    thread_local char16_t buffer[260] = {};
    return buffer;
}

} // namespace

const char16_t *CPDILiveCamera::StreamNameText()
{
    return StreamNameBuffer();
}

const char16_t *CPDILiveCamera::StreamNameText(const QString &name)
{
    char16_t *buffer = StreamNameBuffer();
    // A 300-character name gives n = 259, so the terminator lands in buffer[259], the last
    // element.
    const std::size_t n = std::min<std::size_t>(std::size_t(name.size()), 259);
    std::memcpy(buffer, name.utf16(), n * 2);
    buffer[n] = 0;
    return buffer;
}

int CPDILiveCamera::DoPTZAction(_PDIPTZBASE *ptz)
{
    // The host's record is read only as far as its size says.
    if (!PDIHasFullRecord<_PDIPTZBASE>(ptz))
        return 0;
    int result = 0;
    switch (ptz->ptzKind) {
    case PDI_PTZ_PANTILT: result = OnPanTilt(ptz); break;
    case PDI_PTZ_PRESET: result = OnPreset(ptz); break;
    case PDI_PTZ_TOUR: result = OnTour(ptz); break;
    case PDI_PTZ_AUX: result = OnAux(ptz); break;
    default: break;
    }
    ptz->result = result;
    return result;
}

void CPDILiveCamera::DoPTZActions(_PDIPTZLIST *list)
{
    if (!PDIHasFullRecord<_PDIPTZLIST>(list) || list->count <= 0 || !list->records)
        return;
    for (int i = 0; i < list->count; ++i) {
        // DoPTZAction is virtual, so a subclass's own version also serves lists.
        if (list->records[i])
            DoPTZAction(list->records[i]);
    }
}

int CPDILiveCamera::SetPTZAction(_PDIPTZBASE *ptz)
{
    if (!PDIHasFullRecord<_PDIPTZBASE>(ptz))
        return 0;
    // Other kinds get 0, which is still written to the record.
    const int result = ptz->ptzKind == PDI_PTZ_PRESET ? OnPresetSetting(ptz) : 0;
    ptz->result = result;
    return result;
}

bool CPDILiveCamera::DoManualTrigger(_PDITRIGGERBASE *trigger)
{
    if (!PDIHasFullRecord<_PDITRIGGERBASE>(trigger))
        return false;
    const int result = OnManualTrigger(trigger);
    trigger->result = result;
    return result != 0;
}
