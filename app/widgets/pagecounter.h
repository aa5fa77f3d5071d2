// The paging arithmetic the page navigator and the page-number widget
// share: a 0-based current page over a page count, stepping with wrap-around
// and typed 1-based entries that wrap by the page count.
#pragma once

#include <QString>

namespace UI {

struct PageCounter
{
    static constexpr int kItemTotal = 64;

    int current = 0;
    int count = kItemTotal;
    int itemTotal = kItemTotal;

    // False (and no change) outside 0 to count - 1.
    bool setCurrent(int page)
    {
        if (page < 0 || page >= count)
            return false;
        current = page;
        return true;
    }
    // False (and no change) for 0 per page.
    bool setItemsPerPage(int n)
    {
        if (n == 0)
            return false;
        count = itemTotal / n + (itemTotal % n ? 1 : 0);
        return true;
    }
    void next()
    {
        const int page = current + 1;
        current = (page < 0 || page >= count) ? 0 : page;
    }
    void previous()
    {
        const int page = current - 1;
        current = (page < 0 || page >= count) ? count - 1 : page;
    }
    // A typed page number (text that is no number counts as 0): n goes to
    // (n - 1) modulo the count, so past the last page it wraps and 0 does
    // nothing. False when the page did not change.
    bool enter(const QString &text)
    {
        bool ok = false;
        int n = text.trimmed().toInt(&ok, 10);
        if (!ok)
            n = 0;
        if (count <= 0)
            return false;
        return setCurrent((n - 1) % count);
    }

    // A page number as the fields show it: two places, padded with spaces.
    static QString text(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char(' ')); }
};

} // namespace UI
