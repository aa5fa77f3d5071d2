/*
 * Shows a frameless popup with a list of event types to check and passes the choice on. The
 * constructor turns a fixed table into rows, each carrying its code as the key. From then on the
 * table view holds the checks: a change arrives from it as a text and is emitted again, while
 * getSelectedEventTypes fetches the codes on request.
 */
#include "eventtypeselectorwidget.h"

#include <trees/commontbllistmodel.h>
#include <trees/eventtypetblview.h>

#include <QHBoxLayout>

namespace {
// The flag decides whether the label goes through tr() or is shown as it stands. The value becomes
// the key of the row.
struct TypeRow {
    const char *label;
    bool translated;
    qint64 value;
};
// The select-all row first (-1); only the marked labels are translated.
const TypeRow kTypes[] = {
    {QT_TRANSLATE_NOOP("EventTypeSelectorWidget", "All Event"), true, -1},
    {QT_TRANSLATE_NOOP("EventTypeSelectorWidget", "Alarm"), true, 64},
    {QT_TRANSLATE_NOOP("EventTypeSelectorWidget", "Motion"), true, 256},
    {"On Boot", false, 32},
    {"Manual Trigger", false, 128},
    {QT_TRANSLATE_NOOP("EventTypeSelectorWidget", "Video Loss"), true, 512},
    {"Network Loss", false, 1024},
    {"VA Motion", false, 2048},
    {"VA Tracking", false, 1 << 16},
    {"VA Cross", false, 1 << 17},
    {"VA Abandon", false, 1 << 18},
    {"VA Removal", false, 1 << 19},
    {"VA Enter", false, 1 << 20},
    {"VA Face", false, 1 << 23},
    {"VA Zone", false, 1024},
    {"VA Mine", false, 1024},
    {"VA Scene Change", false, 1024},
    {"VA UnFocus", false, 1024},
    {"VA Alarm", false, 1024},
    {QT_TRANSLATE_NOOP("EventTypeSelectorWidget", "Text"), true, 1024},
    {"Tampering", false, 1024},
    {"VA Line", false, 1024},
    {"VA Area", false, 1024},
    {"VA Color", false, 1024},
    {"Radioactivity", false, 1024},
    {"VA Count", false, 1024},
    {"VA Exit", false, 1024},
    {"VA Disappear", false, 1024},
    {"VA Absent", false, 1024},
    {"Voice Recognition", false, 1024},
};
} // namespace

// The popup has no parent widget that would delete it, so its creator must see to its lifetime.
EventTypeSelectorWidget::EventTypeSelectorWidget(GUI_SKIN::CSkinEntry *skin)
    : QDialog(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(17, 33, 48));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_table = new QEventTypeTblView(this, skin, true, kRowKind);
    m_table->setFixedSize(203, 165);
    for (const TypeRow &t : kTypes) {
        // A new row for each entry, because the label is appended to its texts and a reused row
        // would collect the earlier labels.
        COMMON_INDEX_DATA row;
        row.kind = kRowKind;
        row.reserved = 0;
        row.texts << (t.translated ? tr(t.label) : QString::fromLatin1(t.label));
        row.key = t.value;
        m_table->addRow(-1, row);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 0, 1, 3);
    layout->addWidget(m_table);

    connect(m_table, &QEventTypeTblView::selectEventString, this, &EventTypeSelectorWidget::slotEventSelectChange);
}

EventTypeSelectorWidget::~EventTypeSelectorWidget() = default;

void EventTypeSelectorWidget::getSelectedEventTypes(QList<int> &out) const
{
    // No copy of the checks is kept here, so the result reflects the table at the moment of the
    // call.
    m_table->checkedCodes(out);
}

void EventTypeSelectorWidget::slotEventSelectChange(QString text)
{
    // The signal carries only the text; a receiver that needs the codes calls
    // getSelectedEventTypes.
    emit signalEventSelectChange(text);
}
