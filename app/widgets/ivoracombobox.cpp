/*
 * Joins a face widget and a separate pop-up list into a combo box and keeps ticks, row marks and
 * the face's record in agreement. Records enter through makeRow, which adopts them into m_records
 * and wraps each in a row. User clicks and the setCurrent methods meet in ItemClicked(row), which
 * toggles a check record or makes another kind the single choice, updates the face and emits
 * itemChange(). The current item is a record pointer held by the face, so records have to outlive
 * both their rows and the face's use of them.
 */
#include "ivoracombobox.h"

#include "ivoracommonwidget.h"
#include "ivoradroplist.h"

#include <QApplication>
#include <QDebug>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <widgets/widgetslog.h>

namespace {

constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 2;
// Ten and a half rows show before the list scrolls.
constexpr int kMaxRegularRows = 11;
// Ten full rows and half of the eleventh: 10 * 22 + 11 = 231.
constexpr int kMaxListHeight = 231;

// A row without a record counts as a regular row and gets the full row height.
bool isSeparator(const QIvoraComboboxItem *record)
{
    return record && record->kind == QIvoraComboboxItem::Separator;
}

} // namespace

QIvoraCombobox::QIvoraCombobox(COMBO_STYLE_T faceStyle, COMBO_STYLE_T listStyle, QWidget *parent)
    : UI::PixmapWidget(parent, QString())
{
    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_face = new QIvoraDropdown(faceStyle);
    layout->addWidget(m_face);
    // Created without a parent, unlike the face, which the layout hands to this widget; the
    // destructor therefore deletes the list itself.
    m_dropList = new QIvoraDroplist(listStyle);
    connect(m_face, SIGNAL(clicked()), this, SLOT(openDropList()));
    // openDropList is a toggle, so a deactivation while the list is visible closes it.
    connect(m_dropList, SIGNAL(signalWindowDeactivate()), this, SLOT(openDropList()));
}

QIvoraCombobox::~QIvoraCombobox()
{
    // The rows go with the list, then the records they showed.
    delete m_dropList;
    // The face is a child widget and lives until the base destructor runs, so it must let go of
    // its record before the records are deleted.
    m_face->setItemData(nullptr);
    for (QIvoraComboboxItem *record : m_records)
        delete record;
}

// The search keeps a record that is inserted twice from being listed twice, which would delete it
// twice in the destructor.
void QIvoraCombobox::adopt(QIvoraComboboxItem *record)
{
    if (record && std::find(m_records.begin(), m_records.end(), record) == m_records.end())
        m_records.push_back(record);
}

int QIvoraCombobox::addItem(int kind, const QString &text, const QVariant &userData)
{
    auto *record = new QIvoraComboboxItem(kind);
    record->text = text;
    record->userData = userData;
    return insertItemData(record);
}

int QIvoraCombobox::addItem(int kind, const QString &text, const QVariant &userData, int value)
{
    auto *record = new QIvoraComboboxItem(kind);
    record->text = text;
    record->userData = userData;
    record->value = value;
    return insertItemData(record);
}

// Every insertion and replacement comes through here, so a record is owned before any row shows
// it. The width set here is provisional: openDropList fits all rows to the box each time it opens
// the list.
QIvoraDroplistItem *QIvoraCombobox::makeRow(QIvoraComboboxItem *record)
{
    adopt(record);
    // This is a copy, so the changed selected colour applies to this row alone.
    COMBO_STYLE_T style = m_dropList->listStyle();
    // A ticked row is not highlighted: its mark shows the tick.
    if (record->kind == QIvoraComboboxItem::Check)
        style.backgroundColors[COMBO_STYLE_T::Selected] = style.backgroundColors[COMBO_STYLE_T::Normal];
    auto *row = new QIvoraDroplistItem(style, record);
    row->setFixedSize(m_dropList->width(), isSeparator(record) ? kSeparatorHeight : kRowHeight);
    return row;
}

int QIvoraCombobox::insertItemData(QIvoraComboboxItem *record)
{
    if (!record)
        return 0;
    QIvoraDroplistItem *row = makeRow(record);
    // Queued: the click is handled after the row's release has returned.
    connect(row, SIGNAL(clicked()), this, SLOT(ItemClicked()), Qt::QueuedConnection);
    return m_dropList->addItemWidget(row);
}

int QIvoraCombobox::insertItemDataAt(int index, QIvoraComboboxItem *record)
{
    if (!record)
        return 0;
    return m_dropList->insertItemWidget(index, makeRow(record));
}

// The record of the replaced row stays in m_records until the combo box is destroyed, so the face
// may go on showing it.
int QIvoraCombobox::replaceItemDataAt(int index, QIvoraComboboxItem *record)
{
    if (!record)
        return 0;
    return m_dropList->replaceItemWidget(index, makeRow(record));
}

// m_records is untouched, so currentItemData() still returns a live record, while currentIndex()
// gives -1 because no row shows it any more.
void QIvoraCombobox::clear() { m_dropList->clear(); }

QList<QIvoraDroplistItem *> QIvoraCombobox::items() const { return m_dropList->items(); }

QList<QIvoraComboboxItem *> QIvoraCombobox::checkedItems() const
{
    QList<QIvoraComboboxItem *> out;
    for (QIvoraDroplistItem *row : m_dropList->items()) {
        QIvoraComboboxItem *record = row->itemData();
        // The kind has to be tested as well, since choosing a text row also sets its record's
        // checked flag. A ticked select-all record is part of the result.
        if (record && record->kind == QIvoraComboboxItem::Check && record->checked)
            out.append(record);
    }
    return out;
}

QList<QIvoraComboboxItem *> QIvoraCombobox::itemsOfKind(int kind) const
{
    QList<QIvoraComboboxItem *> out;
    for (QIvoraDroplistItem *row : m_dropList->items()) {
        QIvoraComboboxItem *record = row->itemData();
        if (record && record->kind == kind)
            out.append(record);
    }
    return out;
}

QIvoraDroplistItem *QIvoraCombobox::findItemByValue(int value) const
{
    return m_dropList->findItemByValue(value);
}

QIvoraComboboxItem *QIvoraCombobox::findItemDataByValue(int value) const
{
    return m_dropList->findItemDataByValue(value);
}

QIvoraComboboxItem *QIvoraCombobox::currentItemData() const { return m_face->itemData(); }

// Compares record pointers, not values or texts, so records with equal contents remain distinct.
// With one record in several rows, the first row counts.
int QIvoraCombobox::currentIndex() const
{
    const QIvoraComboboxItem *current = m_face->itemData();
    if (!current)
        return -1;
    const QList<QIvoraDroplistItem *> rows = m_dropList->items();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i)->itemData() == current)
            return i;
    return -1;
}

// The face gets the record first because ItemClicked sets it only for the kinds it handles. The
// row must not be null; the callers check that.
void QIvoraCombobox::choose(QIvoraDroplistItem *row)
{
    m_face->setItemData(row->itemData());
    ItemClicked(row);
}

void QIvoraCombobox::setCurrentIndex(int index)
{
    // Without this test, setting the same index again would toggle a check row back.
    if (index == currentIndex())
        return;
    const QList<QIvoraDroplistItem *> rows = m_dropList->items();
    if (index >= 0 && index < rows.size())
        choose(rows.at(index));
    else
        clearSelection();
}

// Unlike setCurrentIndex, this has no test for the present choice: two calls with the value of an
// unticked check row tick it and then untick it.
void QIvoraCombobox::setCurrentValue(int value)
{
    if (QIvoraDroplistItem *row = m_dropList->findItemByValue(value))
        choose(row);
    else
        clearSelection();
}

void QIvoraCombobox::setCurrentItemData(QIvoraComboboxItem *record)
{
    if (!record)
        return;
    for (QIvoraDroplistItem *row : m_dropList->items()) {
        if (row->itemData() == record) {
            choose(row);
            return;
        }
    }
    clearSelection();
}

void QIvoraCombobox::setCurrentEntry(QIvoraDroplistItem *row)
{
    if (row)
        choose(row);
    else
        clearSelection();
}

// Row marks are cleared even when checked is true; the ticks live in the records, the highlight in
// the rows.
void QIvoraCombobox::resetRows(bool checked)
{
    for (QIvoraDroplistItem *row : m_dropList->items()) {
        if (QIvoraComboboxItem *record = row->itemData())
            record->checked = checked;
        row->setFocused(false);
        row->setPressed(false);
        row->setColorState(COMBO_STYLE_T::Normal);
        row->update();
    }
}

void QIvoraCombobox::clearSelection()
{
    resetRows(false);
    m_face->setItemData(nullptr);
    update();
}

void QIvoraCombobox::setArrowPixmaps(QPixmap *closed, QPixmap *open)
{
    m_face->setArrowPixmaps(closed, open);
}

void QIvoraCombobox::setVerticalScrollBar(QScrollBar *bar) { m_dropList->setVerticalScrollBar(bar); }

void QIvoraCombobox::setDropDirection(int direction) { m_dropDirection = direction; }

void QIvoraCombobox::setFixedSize(int width, int height) { QWidget::setFixedSize(width, height); }

void QIvoraCombobox::closeFace()
{
    m_face->setPressed(false);
    m_face->setColorState(COMBO_STYLE_T::Normal);
}

void QIvoraCombobox::openDropList()
{
    if (m_dropList->isVisible()) {
        closeFace();
        m_dropList->hide();
        update();
        return;
    }

    // One pixel narrower than the box on each side, matching the x offset of 1 below: a box 200
    // wide gets rows 198 wide.
    const int rowWidth = width() - 2;
    int height = 0;
    int regular = 0;
    for (QIvoraDroplistItem *row : m_dropList->items()) {
        row->setFixedWidth(rowWidth);
        // Rows past the eleventh regular one still get their width but no longer add height.
        if (regular >= kMaxRegularRows)
            continue;
        if (isSeparator(row->itemData())) {
            height += kSeparatorHeight;
        } else if (++regular == kMaxRegularRows) {
            // This replaces the sum so far, separators included. Shorter lists keep the sum: three
            // rows and one separator give 3 * 22 + 2 = 68.
            height = kMaxListHeight;
        } else {
            height += kRowHeight;
        }
    }
    m_dropList->setFixedHeight(height);
    m_dropList->setFixedWidth(rowWidth);

    const QPoint below = mapToGlobal(QPoint(1, m_face->height()));
    const QPoint above = mapToGlobal(QPoint(1, -height));
    QScreen *screen = QGuiApplication::screenAt(mapToGlobal(QPoint(0, 0)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    switch (m_dropDirection) {
    case DropAuto:
        // top plus height is the first line past the screen. On a screen from 0 to 1080, a list
        // 231 high starting at 900 would end at 1131, so it goes above, its lower edge meeting the
        // top of the box.
        m_dropList->move(below.y() + height > area.top() + area.height() ? above : below);
        break;
    case DropBelow: m_dropList->move(below); break;
    case DropAbove: m_dropList->move(above); break;
    default: break;
    }

    // Over a modal window the list must be modal too, or the window's
    // modality would block it.
    const QWidget *under = QApplication::topLevelAt(m_dropList->pos());
    // Comes after the move, since the window is looked up at the list's new position, and before
    // show(), because Qt applies a changed modality only when a window is next shown.
    m_dropList->setWindowModality(under && under->windowModality() != Qt::NonModal
                                      ? Qt::ApplicationModal
                                      : Qt::NonModal);
    m_dropList->show();
    qCDebug(lcWidgets) << "drop list at" << m_dropList->pos();

    m_face->setPressed(true);
    m_face->setColorState(COMBO_STYLE_T::Pressed);
    update();
}

void QIvoraCombobox::closeDropList()
{
    closeFace();
    m_dropList->hide();
}

void QIvoraCombobox::ItemClicked()
{
    if (auto *row = qobject_cast<QIvoraDroplistItem *>(sender()))
        ItemClicked(row);
}

// The common path for user clicks and setCurrent calls. A check row leaves the list open so that
// more can be ticked; the other handled kinds close it. itemChange() goes out last, when records,
// rows and face have been updated.
void QIvoraCombobox::ItemClicked(QIvoraDroplistItem *data)
{
    QIvoraComboboxItem *record = data ? data->itemData() : nullptr;
    const int kind = record ? record->kind : -1;
    if (kind == QIvoraComboboxItem::Check) {
        record->checked = !record->checked;
        data->setFocused(record->checked);
        const QList<QIvoraDroplistItem *> rows = m_dropList->items();
        // The select-all tick, already flipped, is copied to every record. The marks are cleared
        // on all rows, which also undoes the setFocused call just above.
        if (record->selectAll) {
            for (QIvoraDroplistItem *row : rows) {
                if (QIvoraComboboxItem *r = row->itemData())
                    r->checked = record->checked;
                row->setFocused(false);
                row->setPressed(false);
                row->setColorState(COMBO_STYLE_T::Normal);
                row->update();
            }
        }
        // The select-all record is left out of the test; any other unticked record, whatever its
        // kind, makes the result false.
        bool allChecked = true;
        QIvoraDroplistItem *allRow = nullptr;
        for (QIvoraDroplistItem *row : rows) {
            const QIvoraComboboxItem *r = row->itemData();
            if (!r)
                continue;
            if (r->selectAll)
                allRow = row;
            else if (!r->checked)
                allChecked = false;
        }
        QString summary;
        if (allChecked && allRow) {
            // Ticking the last open item by hand ticks select-all too.
            allRow->itemData()->checked = true;
            allRow->update();
            summary = allRow->itemData()->text;
        } else if (allChecked) {
            summary = record->text;
        } else {
            // With select-all, A and B ticked, a click on A unticks it; the loop then unticks
            // select-all and the summary becomes "B, ". checkedItems() returns its own list, so
            // changing ticks during the loop does not disturb it.
            for (QIvoraComboboxItem *r : checkedItems()) {
                if (r->selectAll) {
                    r->checked = false;
                    if (allRow)
                        allRow->update();
                } else {
                    summary += r->text + QStringLiteral(", ");
                }
            }
            if (summary.isEmpty())
                summary = tr("");
        }
        m_face->setText(summary);
        // The clicked record becomes current even if this click has just unticked it.
        m_face->setItemData(record);
        update();
    } else if (kind >= QIvoraComboboxItem::Text && kind <= QIvoraComboboxItem::LineStyle) {
        // Unticks all others before the chosen record is ticked below, which makes these kinds a
        // single choice.
        resetRows(record->selectAll);
        data->setFocused(true);
        record->checked = true;
        m_face->setItemData(record);
        closeFace();
        m_dropList->hide();
    }
    update();
    emit itemChange();
}
