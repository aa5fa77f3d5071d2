// Ownership helpers of the skin's tables: releasing a record with all it
// owns, storing under an id, and the check every loader runs on its table.
#pragma once

#include "skinentry.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QMovie>
#include <QPixmap>

#include <map>

namespace GUI_SKIN {

inline void release(QFont *font) { delete font; }
inline void release(QColor *color) { delete color; }
inline void release(QCursor *cursor) { delete cursor; }
inline void release(LINEINFO *info) { delete info; }

// Releases r and the members it owns.
template <typename T, typename... Owned>
void releaseOwning(T *r, Owned T::*...owned)
{
    if (!r)
        return;
    (delete (r->*owned), ...);
    delete r;
}

inline void release(BUTTONIMG *r)
{
    releaseOwning(r, &BUTTONIMG::normal, &BUTTONIMG::pressed, &BUTTONIMG::hover, &BUTTONIMG::disabled,
                  &BUTTONIMG::fifth, &BUTTONIMG::colors, &BUTTONIMG::group, &BUTTONIMG::description);
}

inline void release(ICONIMG *r) { releaseOwning(r, &ICONIMG::icon, &ICONIMG::group, &ICONIMG::description); }

inline void release(PIXIMG *r) { releaseOwning(r, &PIXIMG::pixmap, &PIXIMG::group, &PIXIMG::description); }

inline void release(GIFIMG *r) { releaseOwning(r, &GIFIMG::movie, &GIFIMG::group, &GIFIMG::description); }

inline void release(_STATICIMG *r)
{
    releaseOwning(r, &_STATICIMG::first, &_STATICIMG::second, &_STATICIMG::third, &_STATICIMG::firstText,
                  &_STATICIMG::secondText);
}

inline void release(IMAGEINFO *r)
{
    if (!r)
        return;
    for (QPixmap *image : r->images)
        delete image;
    delete r;
}

inline void release(TEXT_BUTTON *r)
{
    releaseOwning(r, &TEXT_BUTTON::buttonColors, &TEXT_BUTTON::textColors, &TEXT_BUTTON::lineColors,
                  &TEXT_BUTTON::group, &TEXT_BUTTON::description);
}

// Stores entry under id. A load that runs again after a failed one replaces
// the earlier entry, which nobody can hold yet, so it is released.
template <typename T>
void store(std::map<quint32, T *> &table, quint32 id, T *entry)
{
    T *&slot = table[id];
    if (slot != entry)
        release(slot);
    slot = entry;
}

// The table check of the loaders: every id from 0 to size - 1 must hold an
// entry that passes ok.
template <typename T, typename Ok>
bool checkTable(const std::map<quint32, T *> &table, Ok ok)
{
    const quint32 count = quint32(table.size());
    for (quint32 id = 0; id < count; ++id) {
        const auto it = table.find(id);
        if (it == table.end() || !it->second || !ok(*it->second))
            return false;
    }
    return true;
}

template <typename T>
bool checkTable(const std::map<quint32, T *> &table)
{
    return checkTable(table, [](const T &) { return true; });
}

} // namespace GUI_SKIN
