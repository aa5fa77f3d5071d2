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

inline void release(BUTTONIMG *r)
{
    if (!r)
        return;
    delete r->normal;
    delete r->pressed;
    delete r->hover;
    delete r->disabled;
    delete r->fifth;
    delete r->colors;
    delete r->group;
    delete r->description;
    delete r;
}

inline void release(ICONIMG *r)
{
    if (!r)
        return;
    delete r->icon;
    delete r->group;
    delete r->description;
    delete r;
}

inline void release(PIXIMG *r)
{
    if (!r)
        return;
    delete r->pixmap;
    delete r->group;
    delete r->description;
    delete r;
}

inline void release(GIFIMG *r)
{
    if (!r)
        return;
    delete r->movie;
    delete r->group;
    delete r->description;
    delete r;
}

inline void release(_STATICIMG *r)
{
    if (!r)
        return;
    delete r->first;
    delete r->second;
    delete r->third;
    delete r->firstText;
    delete r->secondText;
    delete r;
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
    if (!r)
        return;
    delete r->buttonColors;
    delete r->textColors;
    delete r->lineColors;
    delete r->group;
    delete r->description;
    delete r;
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
