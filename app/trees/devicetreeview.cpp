#include "devicetreeview.h"

#include "csvfield.h"

#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinholder.h>
#include <widgets/vkmenu.h>
#include <widgets/vktableview.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
constexpr int kHeaderHeight = 42;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignCenter;

const char *const kTitles[] = {
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Model"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Name"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Address"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Mac"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Bps"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Fps"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Resolution"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Codec"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Record"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Ver"),
};
constexpr int kColumns = int(std::size(kTitles));

QString dashIfEmpty(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }
QString dashIfZero(int value) { return value == 0 ? QStringLiteral("-") : QString::number(value); }

// Status names the devices report, as the size text they stand for.
QString resolutionText(const QString &text)
{
    static const struct {
        const char *a;
        const char *b;
    } names[] = {
        {"2592X1944", "1944P"}, {"2048X1536", "QXGA"},  {"1920X1080", "1080P"},
        {"1600X1200", "UXGA"},  {"1280X1024", "SXGA"},  {"1280X960", "QUADVGA"},
        {"1280X720", "720P"},   {"1024X768", "XGA"},    {"704X576", "576P"},
        {"704X480", "480P"},    {"640X480", "VGA"},     {"640X360", "VGAWIDE"},
        {"352X288", "CIFP"},    {"352X240", "CIFN"},    {"320X240", "QVGA"},
    };
    for (const auto &n : names) {
        if (text == QLatin1String(n.a) || text == QLatin1String(n.b))
            return QString::fromLatin1(n.a);
    }
    return text;
}

QColor skinColour(const QColor *c) { return c ? *c : QColor(); }

// Every row as high as the grid lines are apart.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     QDeviceTreeView::kRowHeight);
    }
};

TySpDevStatus statusOf(const TySpDeviceInfo &device)
{
    TySpDevStatus status;
    if (device)
        QDeviceEventManager::instance()->FindDeviceStatus(device->GetUuid(), status);
    return status;
}
} // namespace

QDeviceTreeView::QDeviceTreeView(QWidget *parent, bool modelFlag, UI::CSkinHolder *context)
    : QTreeView(parent), m_context(context), m_modelFlag(modelFlag)
{
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), Qt::NoBrush);
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    setItemDelegate(new RowDelegate(this));
    m_skin = m_context ? m_context->skin() : nullptr;
    if (m_skin) {
        if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid)) {
            m_gridPen = QPen(line->color, line->width);
            auto *header = new UI::QVkTableViewHeader(Qt::Horizontal, this);
            header->setSectionHeight(kHeaderHeight);
            header->setSectionLine(
                true, skinColour(m_skin->get_define_color(GUI_SKIN::kColorPanel)), line->width);
            header->setViewportTextColor(
                skinColour(m_skin->get_define_color(GUI_SKIN::kColorBright)));
            if (QFont *font = m_skin->get_font(GUI_SKIN::kFontColumnHeader))
                header->setFont(*font);
            setHeader(header);
        }
        m_backgroundColour = skinColour(m_skin->get_define_color(GUI_SKIN::kColorGround));
        QPalette look = palette();
        look.setColor(QPalette::Text, skinColour(m_skin->get_skin_text_color(GUI_SKIN::kTextRow)));
        look.setColor(QPalette::Highlight,
                      skinColour(m_skin->get_define_color(GUI_SKIN::kColorSelection)));
        look.setColor(QPalette::HighlightedText,
                      skinColour(m_skin->get_skin_text_color(GUI_SKIN::kTextRowSelected)));
        setPalette(look);
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontCell))
            setFont(*font);
    }
    // A single click opens or closes a device's channel rows.
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        const QModelIndex first = index.sibling(index.row(), 0);
        if (m_model->hasChildren(first))
            setExpanded(first, !isExpanded(first));
    });
    m_model = new QStandardItemModel(0, kColumns, this);
    m_model->setHorizontalHeaderLabels(columnTitles());
    setModel(m_model);
    header()->setDefaultSectionSize(kRowHeight);
    header()->setStretchLastSection(false);

    connect(QGlobalConfig::instance(), &QGlobalConfig::ChangeLogginStatus, this,
            &QDeviceTreeView::slotChangeLoginStatus);
    m_contextMenu = new QVkMenu(this);
    const QString closeText = tr("Close Fullscreen");
    m_closeFullScreenAction = new QAction(closeText, this);
    m_closeFullScreenAction->setToolTip(closeText);
    connect(m_closeFullScreenAction, &QAction::triggered, this,
            &QDeviceTreeView::signalCloseFullScreen);
    installEventFilter(this);
}

QDeviceTreeView::~QDeviceTreeView() = default;

QStringList QDeviceTreeView::columnTitles()
{
    QStringList out;
    for (const char *title : kTitles)
        out << QCoreApplication::translate("QDeviceTreeView", title);
    return out;
}

QList<int> QDeviceTreeView::columnWeights() { return {24, 20, 13, 15, 8, 5, 10, 9, 9, 8}; }

QStandardItem *QDeviceTreeView::findRecordItem(const TySpDeviceInfo &device) const
{
    if (!device)
        return nullptr;
    const QString key = device->GetUuid();
    auto matches = [&](const QStandardItem *item) {
        const auto stored = item ? item->data(kRecordRole).value<TySpDeviceInfo>() : TySpDeviceInfo();
        return stored && stored->GetUuid() == key;
    };
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row, kRecordColumn);
        if (matches(item))
            return item;
        const QStandardItem *first = m_model->item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            if (matches(first->child(child, kRecordColumn)))
                return first->child(child, kRecordColumn);
        }
    }
    return nullptr;
}

bool QDeviceTreeView::containsDevice(const TySpDeviceInfo &device) const
{
    return findRecordItem(device) != nullptr;
}

QList<QStandardItem *> QDeviceTreeView::buildRow() const
{
    QList<QStandardItem *> items;
    for (int c = 0; c < kColumns; ++c) {
        auto *item = new QStandardItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        item->setData(c < 2 ? kLeft : kCentre, Qt::TextAlignmentRole);
        items << item;
    }
    return items;
}

void QDeviceTreeView::writeRow(QStandardItem *parent, int row, const TySpDeviceInfo &device,
                               bool channel, bool updated)
{
    auto cell = [&](int column) {
        return parent ? parent->child(row, column) : m_model->item(row, column);
    };
    const TySpDevStatus status = statusOf(device);
    const QString name = device->GetDeviceName(true);
    cell(0)->setText(channel ? name : device->GetModelName());
    cell(1)->setText(name);
    cell(2)->setText(channel && updated ? QString() : device->GetAddress());
    cell(3)->setText(channel && updated ? QString() : device->GetMacAddress());
    cell(3)->setData(QVariant::fromValue(device), kRecordRole);
    cell(4)->setText(status ? dashIfZero(status->GetBitrate()) : QStringLiteral("-"));
    cell(5)->setText(status ? dashIfZero(status->GetFrameRate()) : QStringLiteral("-"));
    cell(6)->setText(status ? dashIfEmpty(resolutionText(status->GetResolution()))
                            : QStringLiteral("-"));
    cell(7)->setText(status ? dashIfEmpty(status->GetCodec()) : QStringLiteral("-"));
    if (!updated)
        cell(8)->setText(QStringLiteral("-"));
    else
        cell(8)->setText(status && status->IsRecording() ? tr("Yes") : tr("No"));
    if (channel)
        cell(9)->setText(updated ? QString() : QStringLiteral("-"));
    else
        cell(9)->setText(device->GetFirmware());
}

void QDeviceTreeView::addDevice(const TySpDeviceInfo &device, int status)
{
    Q_UNUSED(status);
    if (!device)
        return;
    if (QStandardItem *found = findRecordItem(device)) {
        QStandardItem *parent = found->parent();
        writeRow(parent, found->row(), device, parent != nullptr, true);
    } else {
        // The shared record takes the placeholders of the empty texts.
        if (device->GetModelName().isEmpty())
            device->SetModelName(QStringLiteral("   -"));
        if (device->GetFirmware().isEmpty())
            device->SetFirmware(QStringLiteral("-"));
        if (device->GetMacAddress().isEmpty())
            device->SetMacAddress(QStringLiteral("-"));
        const int row = m_model->rowCount();
        m_model->appendRow(buildRow());
        writeRow(nullptr, row, device, false, false);
    }
    fitColumns();
}

void QDeviceTreeView::addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel)
{
    if (!channel)
        return;
    QStandardItem *deviceItem = findRecordItem(device);
    if (!deviceItem || deviceItem->parent()) {
        addDevice(channel, channel->GetConnectStatus());
        return;
    }
    QStandardItem *first = m_model->item(deviceItem->row(), 0);
    if (QStandardItem *found = findRecordItem(channel)) {
        if (found->parent())
            writeRow(found->parent(), found->row(), channel, true, true);
    } else {
        const int row = first->rowCount();
        first->appendRow(buildRow());
        writeRow(first, row, channel, true, false);
    }
    fitColumns();
}

void QDeviceTreeView::clearDevices()
{
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
}

void QDeviceTreeView::slotChangeLoginStatus(bool loggedIn)
{
    if (!loggedIn)
        clearDevices();
}

QStringList QDeviceTreeView::getCsvLines() const
{
    QList<int> columns;
    for (int c = 0; c < m_model->columnCount(); ++c)
        columns << c;
    return csvLines(*m_model, columns);
}

QList<QAction *> QDeviceTreeView::contextMenuActions() const
{
    if (!m_fullScreenMode)
        return {};
    return {m_closeFullScreenAction};
}

void QDeviceTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QAction *> actions = contextMenuActions();
    if (actions.isEmpty())
        return;
    m_contextMenu->clear();
    m_contextMenu->addActions(actions);
    m_contextMenu->exec(event->globalPos());
}

bool QDeviceTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTreeView::eventFilter(watched, event);
}

void QDeviceTreeView::fitColumns()
{
    int available = width();
    if (verticalScrollBar()->isVisible())
        available -= verticalScrollBar()->width();
    if (available == m_fittedWidth)
        return;
    m_fittedWidth = available;
    const QList<int> weights = columnWeights();
    int sum = 0;
    for (int c = 0; c < kColumns; ++c) {
        if (!isColumnHidden(c))
            sum += weights.at(c);
    }
    if (sum == 0)
        return;
    for (int c = 0; c < kColumns; ++c) {
        if (!isColumnHidden(c))
            setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    }
}

void QDeviceTreeView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setOpacity(1.0);
        const QRect area = viewport()->rect();
        painter.fillRect(area, m_backgroundColour);
        painter.setPen(m_gridPen);
        for (int b = 1; b <= area.height() / kRowHeight; ++b) {
            const int y = area.top() - 1 + b * kRowHeight;
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
    if (m_model->rowCount() > 0)
        QTreeView::paintEvent(event);
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.setPen(m_backgroundColour);
    const int edge = isRightToLeft() ? area.right() - 1 : area.left();
    painter.drawLine(edge, area.top(), edge, area.bottom());
    if (!horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

void QDeviceTreeView::resizeEvent(QResizeEvent *event)
{
    fitColumns();
    QTreeView::resizeEvent(event);
}

void QDeviceTreeView::showEvent(QShowEvent *event)
{
    fitColumns();
    QTreeView::showEvent(event);
}
