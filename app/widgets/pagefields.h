// The number fields of a pager (current page, a slash, the page count) and
// the paging they show, for the page navigator and the page-number widget.
// The current page can be typed after a double click: the entry starts
// with startPageEntry() and ends with finishPageEntry() on Return.
#pragma once

#include "pagecounter.h"

#include <QIntValidator>
#include <QLineEdit>

namespace UI {

class PageFields
{
public:
    static constexpr int kItemTotal = PageCounter::kItemTotal;

    // 0-based.
    int currentPage() const { return m_pages.current; }
    int pageCount() const { return m_pages.count; }
    // Ignored outside 0 to page count - 1.
    void setCurrentPage(int page);
    // The current page is kept, even when it falls outside.
    void setPageCount(int count);
    // Pages for the item total at n per page; 0 is ignored.
    void setItemsPerPage(int n);
    // Step by one, wrapping past the ends; no signal.
    void nextPage();
    void previousPage();

protected:
    // Makes the three fields in their order with make(), sized and
    // validated alike; the validators belong to owner.
    template <typename Field, typename Make>
    void makePageFields(QObject *owner, Field *&current, Field *&separator, Field *&count, Make make)
    {
        current = make();
        current->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        current->setValidator(new QIntValidator(0, kItemTotal, owner));
        separator = make();
        separator->setText(QStringLiteral("/"));
        separator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        separator->setAlignment(Qt::AlignCenter);
        separator->setFixedSize(8, 28);
        count = make();
        count->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        count->setFocusPolicy(Qt::NoFocus);
        count->setValidator(new QIntValidator(0, kItemTotal, owner));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_current = current;
        m_count = count;
    }
    // Shows the current page and the count in their fields.
    void refreshPageFields();
    void startPageEntry();
    // Takes the typed page; the caller signals the entry.
    void finishPageEntry();

private:
    PageCounter m_pages;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_count = nullptr;
};

} // namespace UI
