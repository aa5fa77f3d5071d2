/*
 * Translates event and video-analytics codes through switches and one shared table. The table
 * serves both analytics directions, so they stay inverse only while no kind appears in it twice.
 */
#include "pwteventcodes.h"

namespace devport3 {

namespace {

// Host video-analytics kinds 15 to 22, by the recorder's type 0 to 7.
constexpr uint32_t kVaKinds[] = {15, 20, 16, 17, 18, 22, 19, 21};

} // namespace

uint32_t ToPwtEventSearchBit(uint32_t kind)
{
    switch (kind) {
    case 13: return 0x01;
    case 2: return 0x04;
    case 6: return 0x08;
    case 3: return 0x10;
    case 12: return 0x20;
    default: return kind;
    }
}

int32_t ToPwtVaType(uint32_t kind)
{
    for (int32_t type = 0; type < int32_t(sizeof kVaKinds / sizeof kVaKinds[0]); ++type) {
        if (kVaKinds[type] == kind)
            return type;
    }
    return -1;
}

uint32_t FromPwtEventType(uint32_t type)
{
    switch (type) {
    case 2: return 13;
    case 3: return 2;
    case 4: return 6;
    case 5: return 3;
    case 6: return 12;
    default: return type;
    }
}

uint32_t FromPwtVaType(uint32_t type)
{
    // Type 5 gives 22; type 8 is past the table and gives 0, a value no entry uses.
    return type < sizeof kVaKinds / sizeof kVaKinds[0] ? kVaKinds[type] : 0;
}

} // namespace devport3
