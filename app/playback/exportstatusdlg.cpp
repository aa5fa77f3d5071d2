/*
 * Shows the export task list in a fixed-size frameless window and relays traffic in both
 * directions. Task changes from the owner go straight down to the table, while user actions in the
 * table and a press on the reset button go out as signals. No task is changed here, so the owner
 * must be connected to those signals for the buttons to have an effect. The title bar's close
 * button and the Close button both end in reject.
 */
#include "exportstatusdlg.h"

#include "colorwidget.h"
#include "framelesstitle.h"

#include <skin/skinids.h>
#include <trees/exporttblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>
#include <widgets/dialogkeys.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kToolTipMs = 3000;
constexpr int kTaskTableType = 1;
} // namespace

ExportStatusDlg::ExportStatusDlg(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                 QAbstractItemModel **modelHolder, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_manager(manager), m_modelHolder(modelHolder),
      m_skin(skin)
{
    // A queued connection can carry EXPORT_TASK_INFO only once the type is registered, so this
    // comes before the signals are connected.
    EXPORT_TASK_INFO::registerMetaType();
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, UI::defineColor(skin, GUI_SKIN::kColorPanel, QColor(17, 33, 48)));
    setPalette(pal);
    setAutoFillBackground(true);

    m_title = new FrameLessTitle(skin, this);
    m_title->setTitle(tr("Backup Export Status"));
    m_taskTable = new QExportTblView(modelHolder, this, skin, false, kTaskTableType);
    m_taskTable->setFixedSize(993, 351);
    m_resetButton = createButton(1, 134, 34, tr("Reset Status"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_resetButton->setToolTip(tr("Reset Status"), kToolTipMs);
    m_closeButton = createButton(1, 134, 34, tr("Close"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_closeButton->setToolTip(tr("Close"), kToolTipMs);

    auto *layout = UI::topColumn(this, 1, 1, 1, 1);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    auto *tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(0, 0, 0, 0);
    // The table is 40 pixels narrower than the dialog, so centring leaves about 20 on either side.
    tableRow->addWidget(m_taskTable, 0, Qt::AlignHCenter);
    layout->addLayout(tableRow);
    layout->addSpacing(8);
    auto *line = new ColorWidget(this, QColor(8, 23, 35), QColor(8, 23, 35));
    line->setFixedSize(kWidth, 1);
    layout->addWidget(line);
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(m_resetButton);
    buttons->addSpacing(8);
    buttons->addWidget(m_closeButton);
    buttons->addSpacing(20);
    layout->addLayout(buttons);

    connect(m_title, &FrameLessTitle::mouseMove, this, &ExportStatusDlg::moveWindow);
    connect(m_title, &FrameLessTitle::pushClose, this, &QDialog::reject);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_resetButton, &QPushButton::clicked, this, &ExportStatusDlg::completedNfailedStatusClear);
    connect(m_taskTable, &QExportTblView::signalExportStatusUserChange, this,
            &ExportStatusDlg::signalExportStatusUserChange);
}

ExportStatusDlg::~ExportStatusDlg() = default;

void ExportStatusDlg::addExportTask(const EXPORT_TASK_INFO &task)
{
    if (m_taskTable)
        m_taskTable->addTask(-1, task);
}

void ExportStatusDlg::removeExportTask(const EXPORT_TASK_INFO &task)
{
    if (m_taskTable)
        m_taskTable->removeTask(task);
}

void ExportStatusDlg::updateExportTask(const EXPORT_TASK_INFO &task)
{
    if (m_taskTable)
        m_taskTable->updateTask(task);
}

void ExportStatusDlg::moveWindow(QPoint pt)
{
    // The dialog is a top-level window, so move takes screen coordinates, which is what the title
    // bar reports.
    move(pt);
}

// Removes no row itself: finished and failed tasks stay listed until the receiver of
// clearFinishTask takes them out.
void ExportStatusDlg::completedNfailedStatusClear()
{
    emit clearFinishTask();
}

void ExportStatusDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(59, 83, 106));
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle's size. With 1
    // taken off, the edges of the 1033 x 461 dialog fall on x = 1032 and y = 460, the last visible
    // pixels; without it they would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ExportStatusDlg::keyPressEvent(QKeyEvent *event)
{
    // A key the helper has swallowed stops here. The rest go to QDialog, which by default rejects
    // the dialog on Escape.
    if (!UI::swallowClosingKey(event))
        QDialog::keyPressEvent(event);
}
