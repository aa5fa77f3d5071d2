/*
 * Keeps the pager's number fields in step with a PageCounter: a change goes to the counter first
 * and is then written to the fields, 0-based inside and 1-based on screen.
 */
#include "pagefields.h"

namespace UI {

void PageFields::refreshPageFields()
{
    m_current->setText(PageCounter::text(m_pages.current + 1));
    m_count->setText(PageCounter::text(m_pages.count));
}

void PageFields::setCurrentPage(int page)
{
    if (m_pages.setCurrent(page))
        refreshPageFields();
}

void PageFields::setPageCount(int count)
{
    m_pages.count = count;
    refreshPageFields();
}

void PageFields::setItemsPerPage(int n)
{
    if (m_pages.setItemsPerPage(n))
        refreshPageFields();
}

void PageFields::nextPage()
{
    m_pages.next();
    refreshPageFields();
}

void PageFields::previousPage()
{
    m_pages.previous();
    refreshPageFields();
}

void PageFields::startPageEntry()
{
    m_current->setReadOnly(false);
    m_current->selectAll();
}

void PageFields::finishPageEntry()
{
    m_current->deselect();
    m_current->setReadOnly(true);
    // With 16 pages, a typed 18 gives 17 % 16 = 1, shown as 2; a typed 0 is refused and stays in
    // the field.
    if (m_pages.enter(m_current->text()))
        refreshPageFields();
}

} // namespace UI
