// The recorder's event and video-analytics codes against the host's event
// kinds, both ways. The event tables are not inverses: the search takes one
// bit per kind, the records carry small type numbers.
#pragma once

#include <cstdint>

namespace devport3 {

// A host event kind to the recorder's event-search bit; kinds without a bit
// pass through and are ORed into the mask as they are.
uint32_t ToPwtEventSearchBit(uint32_t kind);
// A host video-analytics kind to the recorder's type; -1 for none.
int32_t ToPwtVaType(uint32_t kind);
// The type of a recorder's event record to the host's event kind.
uint32_t FromPwtEventType(uint32_t type);
// The recorder's video-analytics type to the host's kind; 0 for none.
uint32_t FromPwtVaType(uint32_t type);

} // namespace devport3
