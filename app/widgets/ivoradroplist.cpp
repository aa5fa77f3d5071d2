/*
 * Keeps the combo box's rows in a scrolling column inside a popup window. The row list holds the
 * display order and the layout mirrors it: a row is appended to both, while inserting or replacing
 * changes the list and then lays all rows out again. Rows taken out are hidden, not deleted, and
 * stay children of the scrolled content. An event filter on the popup itself tracks the pointer
 * and signals when the list should close.
 */
#include "ivoradroplist.h"

#include "ivoracommonwidget.h"
#include "kitstates.h"
#include "pixmapwidget.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A row without a record reports 0, the same as a record whose value is 0.
int rowValue(const QIvoraDroplistItem *row)
{
    const QIvoraComboboxItem *item = row->itemData();
    return item ? item->value : 0;
}

int rowHeight(const QIvoraDroplistItem *row)
{
    const QIvoraComboboxItem *item = row->itemData();
    return item && item->kind == QIvoraComboboxItem::Separator ? 2 : 22;
}

} // namespace

QIvoraDroplist::QIvoraDroplist(const COMBO_STYLE_T &style, QWidget *parent)
    : QDialog(parent), m_style(style)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    UI::setRoleBrush(this, QPalette::Window, QBrush(m_style.backgroundColors[COMBO_STYLE_T::Normal]));
    // The palette brush set above is filled in before the paint handler runs, which is why that
    // handler can be empty.
    setAutoFillBackground(true);
    auto *content = new UI::PixmapWidget(this, QString());
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidget(content);
    m_rowsLayout = new QVBoxLayout(content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_scrollArea);
    setLayout(outer);
    installEventFilter(this);
}

QIvoraDroplist::~QIvoraDroplist() = default;

int QIvoraDroplist::addItemWidget(QIvoraDroplistItem *row)
{
    // The row takes the list's width at this moment, so the list should have its width before rows
    // are added.
    row->setFixedSize(width(), rowHeight(row));
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
    update();
    return rowValue(row);
}

// Adding to the layout appends at its end, so a row gets into the middle only by taking all rows
// out and adding them back in list order.
void QIvoraDroplist::relayRows()
{
    for (QIvoraDroplistItem *row : qAsConst(m_rows))
        m_rowsLayout->removeWidget(row);
    for (QIvoraDroplistItem *row : qAsConst(m_rows))
        m_rowsLayout->addWidget(row);
    update();
}

int QIvoraDroplist::insertItemWidget(int index, QIvoraDroplistItem *row)
{
    // With three rows, index 9 appends at 3 and index -1 inserts at 0.
    m_rows.insert(qBound(0, index, m_rows.size()), row);
    relayRows();
    return rowValue(row);
}

int QIvoraDroplist::replaceItemWidget(int index, QIvoraDroplistItem *row)
{
    // Read first, because the row may be deleted below.
    const int value = rowValue(row);
    if (index < 0 || index >= m_rows.size()) {
        delete row;
        return value;
    }
    QIvoraDroplistItem *old = m_rows.at(index);
    m_rowsLayout->removeWidget(old);
    old->hide();
    m_rows[index] = row;
    relayRows();
    return value;
}

void QIvoraDroplist::clear()
{
    for (QIvoraDroplistItem *row : qAsConst(m_rows)) {
        m_rowsLayout->removeWidget(row);
        // Out of the layout a row would go on showing where it was.
        row->hide();
    }
    m_rows.clear();
}

QIvoraDroplistItem *QIvoraDroplist::findItemByValue(int value) const
{
    for (QIvoraDroplistItem *row : m_rows) {
        const QIvoraComboboxItem *item = row->itemData();
        // Rows without a record are skipped, so a search for 0 doesn't find them.
        if (item && item->value == value)
            return row;
    }
    return nullptr;
}

QIvoraComboboxItem *QIvoraDroplist::findItemDataByValue(int value) const
{
    const QIvoraDroplistItem *row = findItemByValue(value);
    return row ? row->itemData() : nullptr;
}

// The scroll area takes ownership of the bar and deletes the one it had.
void QIvoraDroplist::setVerticalScrollBar(QScrollBar *bar) { m_scrollArea->setVerticalScrollBar(bar); }

bool QIvoraDroplist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A popup also receives presses made outside it; the flag kept by the Enter and Leave
            // events tells them apart.
            if (!m_pointerInside)
                emit signalWindowDeactivate();
            break;
        case QEvent::WindowDeactivate:
            emit signalWindowDeactivate();
            break;
        case QEvent::Enter:
            m_pointerInside = true;
            break;
        case QEvent::Leave:
            m_pointerInside = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Qt's default handler closes a popup on a press outside it; the empty one leaves closing to the
// receiver of the signal.
void QIvoraDroplist::mousePressEvent(QMouseEvent *) {}

void QIvoraDroplist::mouseReleaseEvent(QMouseEvent *) {}

void QIvoraDroplist::mouseMoveEvent(QMouseEvent *) {}

void QIvoraDroplist::paintEvent(QPaintEvent *) {}
