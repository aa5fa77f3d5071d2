/*
 * Shows a fixed pool of views page by page in a grid and keeps one of them selected. A layout code
 * is looked up into m_current, pageOfSelection() derives the page that holds the selection, and
 * updateLayout() rebuilds the grid from both. A click goes through getChannelAt() to
 * setSelectChannel(), and a double-click switches to the one-view layout and back, with m_oldCode
 * holding the code to return to. The view mutex is released before a signal goes out, so a slot
 * may call getViewWidget().
 */
#include "layoutwidget.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QMutexLocker>

LayoutWidget::LayoutWidget(int count, QWidget *parent) : QWidget(parent), m_count(count)
{
    initLayout();
}

LayoutWidget::~LayoutWidget()
{
    // The views are ours: the placeholders have no parent and the grid
    // hands placed ones to this widget; delete each once.
    QMutexLocker locker(&m_viewMutex);
    for (QWidget *view : qAsConst(m_views))
        if (view && view->parent() != this)
            delete view;
}

// At least 1, because pageOfSelection() divides by it and an unfilled layout item may report no
// views.
int LayoutWidget::perPage() const { return int(qMax<qint64>(1, m_current.NumberOfView)); }

void LayoutWidget::initLayout()
{
    m_layouts.InitDefaultLayouts();
    m_layouts.GetLayout(m_code, m_current);
    if (!m_grid) {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(1);
    }
    // The grid is emptied before the pool is deleted, so it holds no item for a dying view.
    clearLayout();
    {
        QMutexLocker locker(&m_viewMutex);
        qDeleteAll(m_views);
        m_views.clear();
        for (int i = 0; i < m_count; ++i)
            m_views.insert(i, new QWidget);
    }
    applyCode(m_code, false);
    m_oldCode = m_code;
}

// Moves the page to the selection: with view 5 selected and 4 views a page, 5 / 4 gives page index
// 1, so m_curPage becomes 2 and m_pageStart 4.
void LayoutWidget::pageOfSelection()
{
    const int page = m_selected / perPage();
    m_curPage = page + 1;
    m_pageStart = page * perPage();
}

void LayoutWidget::applyCode(int code, bool keepRemembered)
{
    if (!keepRemembered)
        m_oldCode = m_code;
    m_code = code;
    // m_current must be loaded before pageOfSelection(), which takes the page size from it.
    m_layouts.GetLayout(code, m_current);
    pageOfSelection();
    updateLayout();
}

void LayoutWidget::setSelectIndex(int code)
{
    // While the one-view layout is remembered a switch made in a zoom only
    // re-arranges; the chooser never offers that layout.
    if (m_zoomed && m_oldCode == kSingleView) {
        updateLayout();
        return;
    }
    const bool wasZoomed = m_zoomed;
    if (m_zoomed) {
        m_zoomed = false;
        // Leaving a zoom through the chooser makes the new code the remembered one; applyCode() is
        // then told not to overwrite it with the one-view code.
        m_oldCode = code;
    }
    applyCode(code, wasZoomed);
}

int LayoutWidget::viewCountOf(int code) const
{
    CLayoutItem item;
    return m_layouts.GetLayout(code, item) ? int(item.NumberOfView) : 0;
}

void LayoutWidget::setCurPage(int page)
{
    if (page <= 0)
        return;
    m_curPage = page;
    // Pages count from 1: page 3 of a 4-view layout starts at view 8, which also becomes the
    // selection, limited to the last view.
    m_pageStart = int(m_current.NumberOfView) * (page - 1);
    setSelectChannel(m_pageStart);
    updateLayout();
}

void LayoutWidget::setSelectChannel(int index)
{
    if (index == m_selected)
        return;
    m_selected = qMin(index, m_count - 1);
    emit sigChannelSelect(m_selected);
}

void LayoutWidget::clearLayout()
{
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;  // the item only; its widget lives on
}

void LayoutWidget::updateLayout()
{
    clearLayout();
    const int views = int(m_current.NumberOfView);
    for (int i = 0; i < views; ++i) {
        const int index = m_pageStart + i;
        QWidget *view = index < m_count ? m_views.value(index) : nullptr;
        if (!view)
            continue;
        if (views == 1) {
            m_grid->addWidget(view, 0, 0, 1, 1);
            continue;
        }
        const QRectF cell = m_current.views.value(i);
        // Detaching also hides the view; addWidget() makes it a child again and the loop below
        // shows it. The cell's x and y are column and row, its width and height the spans.
        view->setParent(nullptr);
        m_grid->addWidget(view, int(cell.y()), int(cell.x()), int(cell.height()), int(cell.width()));
    }
    // Visits the whole pool from the page start and wraps around: with 10 views and a start of 8
    // the order is 8, 9, 0 to 7. Views off the page are hidden.
    for (int k = 0; k < m_count; ++k) {
        int index = m_pageStart + k;
        const bool onPage = index < m_pageStart + views;
        if (index >= m_count)
            index -= m_count;
        QWidget *view = m_views.value(index);
        if (!view)
            continue;
        const bool show = onPage && m_pageStart + k < m_count;
        if (show && !view->parent())
            continue;  // never placed: stays an unshown top-level placeholder
        view->setVisible(show);
    }
}

QWidget *LayoutWidget::getViewWidget(int index)
{
    QMutexLocker locker(&m_viewMutex);
    return m_views.value(index);
}

bool LayoutWidget::setViewWidget(int index, QWidget *widget)
{
    QMutexLocker locker(&m_viewMutex);
    auto it = m_views.find(index);
    if (it == m_views.end())
        return false;
    QWidget *old = it.value();
    it.value() = widget;
    // Deferred deletion lets a view be replaced from within its own event handler. The new widget
    // enters the grid at the next updateLayout().
    if (old && old != widget)
        old->deleteLater();
    return false;
}

int LayoutWidget::getChannelAt(const QPoint &position)
{
    QMutexLocker locker(&m_viewMutex);
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        QWidget *view = it.value();
        if (view && view->parent() == this && view->isVisible()
            && view->frameGeometry().contains(position))
            return it.key();
    }
    return -1;
}

QList<QWidget *> LayoutWidget::placedViews() const
{
    QList<QWidget *> placed;
    for (int i = 0; i < m_grid->count(); ++i)
        if (QWidget *w = m_grid->itemAt(i)->widget())
            placed << w;
    return placed;
}

void LayoutWidget::mousePressEvent(QMouseEvent *event)
{
    const int index = getChannelAt(event->pos());
    if (index >= 0)
        setSelectChannel(index);
    QWidget::mousePressEvent(event);
}

void LayoutWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_oldCode != kSingleView) {
        if (!m_zoomed) {
            m_zoomed = true;
            m_oldCode = m_code;
            m_savedPageStart = m_pageStart;
            m_saved = m_current;
            m_code = kSingleView;
            m_layouts.GetLayout(kSingleView, m_current);
        } else {
            m_zoomed = false;
            m_pageStart = m_savedPageStart;
            m_code = m_oldCode;
            m_current = m_saved;
        }
        m_layouts.GetLayout(m_code, m_current);
        // The page follows the selection in both directions, so a selection changed during the
        // zoom decides which page comes back.
        pageOfSelection();
        emit sigUpdatePage(m_code, m_curPage, true);
    }
    updateLayout();
    QWidget::mouseDoubleClickEvent(event);
}
