// The frame queue of a channel slot, live or playback: a singly linked list
// (head, tail, count) under the slot worker's lock; entries carry the
// slot's running sequence number.
#pragma once

namespace qelint {

template <typename Slot, typename Entry>
void qel_slot_append(Slot &slot, Entry *e)
{
    e->seq = slot.seq++;
    if (slot.tail)
        slot.tail->next = e;
    else
        slot.head = e;
    slot.tail = e;
    ++slot.count;
}

// The first entry, out of the queue; nullptr when it is empty.
template <typename Slot>
auto qel_slot_take_first(Slot &slot) -> decltype(slot.head)
{
    auto *e = slot.head;
    if (e) {
        slot.head = e->next;
        if (!slot.head)
            slot.tail = nullptr;
        --slot.count;
    }
    return e;
}

} // namespace qelint
