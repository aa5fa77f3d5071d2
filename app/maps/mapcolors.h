// The named colours the map dialogs and panels offer, in their order.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

// Builds a new list on each call: nine name and colour pairs from Red to White. The names are
// plain literals, not translated, and Black and White use 8 and 250 per channel.
inline QList<QPair<QString, QColor>> mapNamedColors()
{
    return {{QStringLiteral("Red"), QColor(184, 0, 8)},      {QStringLiteral("Green"), QColor(8, 184, 0)},
            {QStringLiteral("Blue"), QColor(0, 72, 184)},    {QStringLiteral("Magenta"), QColor(248, 0, 184)},
            {QStringLiteral("Yellow"), QColor(248, 184, 0)}, {QStringLiteral("Cyan"), QColor(0, 184, 248)},
            {QStringLiteral("Gray"), QColor(184, 184, 184)}, {QStringLiteral("Black"), QColor(8, 8, 8)},
            {QStringLiteral("White"), QColor(250, 250, 250)}};
}
