#include "searchtblview.h"

#include "csvfield.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>
#include <widgets/vktableview.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int kHeaderHeight = 42;

struct TypeRow {
    int type;
    QList<const char *> titles;
    QList<int> weights;
};

const QList<TypeRow> &typeRows()
{
    static const QList<TypeRow> rows = {
        {2, {"TIME", "NAME", "DEVICE"}, {28, 22, 50}},
        {3, {"TIME", "EVENT", "DEVICE"}, {28, 22, 50}},
        {4, {"TIME", "DEVICE", "BILL"}, {28, 22, 50}},
        {6, {"NO", "PRESET NAME"}, {20, 80}},
        {7, {"ID", "TOUR NAME"}, {20, 80}},
        {8, {"NO", "PRESET NAME", "DURATION(S)"}, {20, 50, 30}},
        {9, {"DATE TIME", "NAME", "USER", "LOG", "ABOUT"}, {20, 20, 20, 20, 20}},
        {10, {"DEVICE", "ADDRESS", "EVENT", "EVENT OUT", "TARGET", "TIME"},
         {18, 16, 16, 16, 16, 18}},
        {11, {"TIME", "EVENT", "DEVICE"}, {28, 22, 50}},
    };
    return rows;
}

const TypeRow *typeRow(int type)
{
    for (const TypeRow &row : typeRows()) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

// Translations of the titles in the table's own context.
[[maybe_unused]] const char *const kTitleTexts[] = {
    QT_TRANSLATE_NOOP("QSearchTblView", "TIME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DEVICE"),
    QT_TRANSLATE_NOOP("QSearchTblView", "EVENT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "BILL"),
    QT_TRANSLATE_NOOP("QSearchTblView", "NO"),
    QT_TRANSLATE_NOOP("QSearchTblView", "PRESET NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ID"),
    QT_TRANSLATE_NOOP("QSearchTblView", "TOUR NAME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DURATION(S)"),
    QT_TRANSLATE_NOOP("QSearchTblView", "DATE TIME"),
    QT_TRANSLATE_NOOP("QSearchTblView", "USER"),
    QT_TRANSLATE_NOOP("QSearchTblView", "LOG"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ABOUT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "ADDRESS"),
    QT_TRANSLATE_NOOP("QSearchTblView", "EVENT OUT"),
    QT_TRANSLATE_NOOP("QSearchTblView", "TARGET"),
};
} // namespace

QSearchTblView::QSearchTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, bool checkBoxImages,
                               int tableType)
    : QTableView(parent), m_skin(skin), m_tableType(tableType)
{
    Q_UNUSED(checkBoxImages);
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), Qt::NoBrush);
    setPalette(pal);
    setSortingEnabled(false);
    setAlternatingRowColors(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_labels = typeTitles(tableType);

    if (m_skin) {
        if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid)) {
            m_gridPen = QPen(line->color, line->width);
            auto *header = new UI::QVkTableViewHeader(Qt::Horizontal, this);
            header->setSectionHeight(kHeaderHeight);
            header->setSectionLine(true, UI::defineColor(m_skin, GUI_SKIN::kColorPanel),
                                   line->width);
            header->setViewportTextColor(UI::defineColor(m_skin, GUI_SKIN::kColorBright));
            if (QFont *font = m_skin->get_font(GUI_SKIN::kFontColumnHeader))
                header->setFont(*font);
            setHorizontalHeader(header);
        }
        m_backgroundColor = UI::defineColor(m_skin, GUI_SKIN::kColorGround);
        QPalette look = palette();
        look.setColor(QPalette::Text, UI::textColor(m_skin, GUI_SKIN::kTextRow));
        look.setColor(QPalette::Highlight, UI::defineColor(m_skin, GUI_SKIN::kColorSelection));
        look.setColor(QPalette::HighlightedText, UI::textColor(m_skin, GUI_SKIN::kTextRowSelected));
        setPalette(look);
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontCell))
            setFont(*font);
    }
    horizontalHeader()->setHighlightSections(false);
    m_contextMenu = new QVkMenu(this);
    const QString closeText = tr("Close Fullscreen");
    m_closeFullScreenAction = new QAction(closeText, this);
    m_closeFullScreenAction->setToolTip(closeText);
    connect(m_closeFullScreenAction, &QAction::triggered, this,
            &QSearchTblView::signalCloseFullScreen);
    installEventFilter(this);
}

QSearchTblView::~QSearchTblView() = default;

QStringList QSearchTblView::typeTitles(int tableType)
{
    QStringList out;
    if (const TypeRow *row = typeRow(tableType)) {
        for (const char *title : row->titles)
            out << QString::fromLatin1(title);
    }
    return out;
}

QList<int> QSearchTblView::typeWeights(int tableType)
{
    const TypeRow *row = typeRow(tableType);
    return row ? row->weights : QList<int>{28, 22, 50};
}

void QSearchTblView::setSearchType(int tableType, QCommonTblListModel *model)
{
    m_tableType = tableType;
    m_labels.clear();
    for (const QString &title : typeTitles(tableType))
        m_labels << QCoreApplication::translate("QSearchTblView", title.toLatin1().constData());
    m_model = model;
    if (m_model)
        m_model->setHorizontalHeaderLabels(m_labels);
    pushFormats();
    setModel(m_model);
    m_fittedWidth = 0;
}

QString QSearchTblView::dateFormatText(int dateFormatIndex)
{
    switch (dateFormatIndex) {
    case 0:
        return QStringLiteral("yyyy-MM-dd ");
    case 1:
        return QStringLiteral("dd-MM-yyyy ");
    case 2:
        return QStringLiteral("MM-dd-yyyy ");
    }
    return {};
}

QString QSearchTblView::timeFormatText(int timeFormatIndex)
{
    switch (timeFormatIndex) {
    case 0:
        return QStringLiteral("AP hh:mm:ss");
    case 1:
        return QStringLiteral("hh:mm:ss");
    }
    return {};
}

void QSearchTblView::setDateTimeFormat(int dateFormatIndex, int timeFormatIndex)
{
    m_dateFormatIndex = dateFormatIndex;
    m_timeFormatIndex = timeFormatIndex;
    pushFormats();
}

void QSearchTblView::pushFormats()
{
    if (!m_model)
        return;
    m_model->setDateFormat(dateFormatText(m_dateFormatIndex));
    m_model->setTimeFormat(timeFormatText(m_timeFormatIndex));
}

void QSearchTblView::addResultRow(int row, const SEARCH_LOG_ROW &entry)
{
    if (!m_model || m_model->hasLogRow(entry))
        return;
    m_model->addLogRow(row < 0 ? m_model->rowCount() : row, entry);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::addResultRow(int row, const COMMON_INDEX_DATA &data)
{
    if (!m_model || m_model->hasIndexRow(data))
        return;
    m_model->addIndexRow(row < 0 ? m_model->rowCount() : row, data, false);
    fitColumns(typeWeights(m_tableType), false);
}

void QSearchTblView::removeAllRows()
{
    if (!m_model)
        return;
    for (const QModelIndex &index : m_model->rowIndexes())
        m_model->removeRowAt(index);
}

int QSearchTblView::resultCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void QSearchTblView::setColumnWidthRatios(const QList<int> &weights)
{
    if (!m_model || weights.size() < m_model->columnCount())
        return;
    fitColumns(weights, true);
}

int QSearchTblView::availableWidth() const
{
    int width = this->width();
    if (verticalScrollBar()->isVisible())
        width -= verticalScrollBar()->width();
    return width;
}

void QSearchTblView::fitColumns(const QList<int> &weights, bool always)
{
    if (!m_model)
        return;
    int available = availableWidth();
    if (!always && available == m_fittedWidth)
        return;
    m_fittedWidth = available;
    const int columns = std::min(m_model->columnCount(), int(weights.size()));
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        if (isColumnHidden(c))
            continue;
        if (weights.at(c) == 0) {
            resizeColumnToContents(c);
            available -= columnWidth(c) - 1;
        } else {
            sum += weights.at(c);
        }
    }
    if (sum == 0)
        return;
    for (int c = 0; c < columns; ++c) {
        if (!isColumnHidden(c) && weights.at(c) != 0)
            setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    }
}

QStringList QSearchTblView::exportCsvLines() const
{
    if (!m_model)
        return {};
    QList<int> exported;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        if (m_labels.contains(title, Qt::CaseInsensitive))
            exported << c;
    }
    return csvLines(*m_model, exported);
}

QList<QAction *> QSearchTblView::contextMenuActions() const
{
    if (!m_fullScreenMode)
        return {};
    return {m_closeFullScreenAction};
}

void QSearchTblView::slotSelectAllCheckBox(bool checked)
{
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowChecked(m_model->index(row, 0), checked);
}

bool QSearchTblView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTableView::eventFilter(watched, event);
}

void QSearchTblView::mouseMoveEvent(QMouseEvent *event)
{
    // Hovering alone changes nothing.
    if (event->buttons() & Qt::LeftButton)
        QTableView::mouseMoveEvent(event);
}

void QSearchTblView::wheelEvent(QWheelEvent *event)
{
    QTableView::wheelEvent(event);
    viewport()->update();
}

void QSearchTblView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setOpacity(1.0);
        painter.fillRect(viewport()->rect(), m_backgroundColor);
        const QRect area = viewport()->rect();
        painter.setPen(m_gridPen);
        for (int k = 1; k <= area.height() / kRowHeight; ++k) {
            const int y = area.top() - 1 + k * kRowHeight;
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
    if (resultCount() > 0)
        QTableView::paintEvent(event);
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.setPen(m_backgroundColor);
    const int edge = isRightToLeft() ? area.right() - 1 : area.left();
    painter.drawLine(edge, area.top(), edge, area.bottom());
    if (!horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

void QSearchTblView::resizeEvent(QResizeEvent *event)
{
    fitColumns(typeWeights(m_tableType), false);
    QTableView::resizeEvent(event);
}

void QSearchTblView::showEvent(QShowEvent *event)
{
    fitColumns(typeWeights(m_tableType), false);
    QTableView::showEvent(event);
}

void QSearchTblView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QAction *> actions = contextMenuActions();
    if (actions.isEmpty())
        return;
    m_contextMenu->clear();
    m_contextMenu->addActions(actions);
    m_contextMenu->exec(event->globalPos());
}
