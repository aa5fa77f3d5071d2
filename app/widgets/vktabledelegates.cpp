/*
 * Draws item-view cells of a fixed height, with an icon, small text over it and an elided label,
 * and separately a progress cell. The base delegate fills the option from the model, then
 * paintCell lays the cell out from left to right, each piece taking its room from the text
 * rectangle. Table and dock delegates share this and differ in a few painting details and in
 * editing, which the dock one refuses. The progress item does not use paintCell: it takes its
 * font, text colours and pictures from the skin and draws the last percent and state it was given.
 */
#include "vktabledelegates.h"

#include "vktableview.h"
#include "vktableviewitemmodel.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItem>

namespace UI {

namespace {
// These are Qt::UserRole (256) plus 2, 3 and 4. The model must store the small text, its font and
// the right margin under the same numbers, or the cell is drawn without them.
constexpr int kOverIconTextRole = 258;
constexpr int kOverIconFontRole = 259;
constexpr int kRightMarginRole = 260;
// How far the small text sits into the icon, and how much wider it may be.
constexpr int kOverIconDx = 12;
constexpr int kOverIconDy = 15;
constexpr int kOverIconWiden = 8;
constexpr int kColumnOneGap = 9;

enum class Painter { Table, Dock };

// A null view, or one that is not a QVkTableView, has no indent.
int textIndentOf(const QAbstractItemView *view)
{
    auto *table = qobject_cast<const QVkTableView *>(view);
    return table ? table->textIndent() : 0;
}

// opt: the option completed by the delegate's initStyleOption.
void paintCell(Painter kind, const QAbstractItemView *view, QPainter *painter,
               QStyleOptionViewItem opt, const QModelIndex &index)
{
    const int indent = textIndentOf(view);
    const QVariant marginData = index.data(kRightMarginRole);
    const int margin = marginData.isValid() ? marginData.toInt() : 0;

    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

    // In a cell from x = 0 to 199, an indent of 10 and a margin of 5 leave 10 to 194 for icon and
    // text.
    QRect textRect = opt.rect.adjusted(indent, 0, -margin, 0);
    QRect iconRect = textRect;
    QList<QSize> sizes = opt.icon.availableSizes(QIcon::Normal, QIcon::Off);
    // An icon can list no sizes, so the fallback keeps first() below valid.
    if (sizes.isEmpty())
        sizes << opt.decorationSize;

    if (kind == Painter::Table)
        painter->setRenderHint(QPainter::Antialiasing, true);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, nullptr);

    const bool enabled = opt.state & QStyle::State_Enabled;
    const bool selected = opt.state & QStyle::State_Selected;
    if (!opt.icon.isNull()) {
        iconRect.setRight(iconRect.left() + sizes.first().width() - 1);
        // An icon taller than the row extends the rectangle downwards instead of being scaled to
        // fit.
        if (iconRect.height() < sizes.first().height())
            iconRect.setBottom(iconRect.top() + sizes.first().height() - 1);
        // QRect's right edge is inclusive, so a gap of 1 puts the text directly beside the icon. A
        // 16-pixel icon at 10 ends at 25: the text starts at 26, or at 34 in the table's column 1.
        const int gap = (kind == Painter::Table && index.column() == 1) ? kColumnOneGap : 1;
        textRect.setLeft(iconRect.right() + gap);

        const QIcon::Mode mode = !enabled ? QIcon::Disabled
                                 : selected ? QIcon::Selected
                                            : QIcon::Normal;
        const QIcon::State state = (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        opt.icon.paint(painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter, mode, state);

        const QVariant small = index.data(kOverIconTextRole);
        // The small font must not reach the label, which is drawn with whatever font the painter
        // holds, so the painter is saved whenever there is small text.
        const bool save = kind == Painter::Table || small.isValid();
        if (save)
            painter->save();
        if (small.isValid()) {
            // For an icon from x = 10 to 25 the small text gets 22 to 33: it starts inside the
            // icon and may run 8 pixels past it.
            QRect r = iconRect;
            r.setTopLeft(r.topLeft() + QPoint(kOverIconDx, kOverIconDy));
            r.setRight(r.right() + kOverIconWiden);
            const QVariant font = index.data(kOverIconFontRole);
            if (font.isValid())
                painter->setFont(font.value<QFont>());
            painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, small.toString());
        }
        if (save)
            painter->restore();
    }

    if (opt.text.isEmpty())
        return;
    const QPalette::ColorGroup group = !enabled ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // A cell being edited drops the highlight colour and gets an outline. The rectangle is one
    // pixel smaller because drawRect's line falls one pixel beyond the given width and height.
    if (opt.state & QStyle::State_Editing) {
        painter->setPen(opt.palette.color(group, QPalette::Text));
        painter->drawRect(textRect.adjusted(0, 0, -1, -1));
    }
    const QFont font = view ? view->font() : opt.font;
    const Qt::TextElideMode elide = view ? view->textElideMode() : Qt::ElideRight;
    const QString text = QFontMetrics(font).elidedText(opt.text, elide, textRect.width());
    // NoRole makes the style keep the pen chosen above, and passing true as the enabled argument
    // stops it from adding its own disabled effect.
    style->drawItemText(painter, textRect, int(opt.displayAlignment), opt.palette, true, text,
                        QPalette::NoRole);
}

bool invalid(const QModelIndex &index)
{
    return !index.isValid() || index.row() < 0 || index.column() < 0 || !index.model();
}
} // namespace

// The view is also the delegate's parent. If the object is not an item view, m_view is null, and
// painting falls back to the option's font and eliding on the right.
QVkRowDelegateBase::QVkRowDelegateBase(QObject *view, bool dockRows, int rowHeight)
    : QStyledItemDelegate(view), m_view(qobject_cast<QAbstractItemView *>(view)), m_rowHeight(rowHeight),
      m_dockRows(dockRows)
{
}

QVkRowDelegateBase::~QVkRowDelegateBase() = default;

void QVkRowDelegateBase::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    if (invalid(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The option is const and arrives without the cell's content; initStyleOption puts the text,
    // icon and alignment into this copy.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    paintCell(m_dockRows ? Painter::Dock : Painter::Table, m_view, painter, opt, index);
}

QSize QVkRowDelegateBase::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height ignores font and icon, so rows asking this delegate come out equally high.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

QVkTableViewStyledItemDelegate::QVkTableViewStyledItemDelegate(QObject *view, int unused)
    : QVkRowDelegateBase(view, false, kRowHeight), m_unused(unused)
{
}

QVkTableViewStyledItemDelegate::~QVkTableViewStyledItemDelegate() = default;

QWidget *QVkTableViewStyledItemDelegate::createEditor(QWidget *parent,
                                                      const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit is recoloured; another kind of editor, or none, is returned as the base
    // made it.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        QPalette pal = line->palette();
        pal.setBrush(QPalette::All, line->backgroundRole(), QBrush(Qt::darkGray));
        line->setPalette(pal);
    }
    return editor;
}

void QVkTableViewStyledItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    // The view's index belongs to the proxy, so the item is reached through mapToSource. If the
    // view has other model classes, the item simply stays editable. The base fills the editor
    // first, and nothing here turns editing back on: code that wants a second edit must make the
    // item editable again.
    auto *proxy = m_view ? qobject_cast<QVkTableViewItemProxyModel *>(m_view->model()) : nullptr;
    auto *source = proxy ? qobject_cast<QVkTableViewItemModel *>(proxy->sourceModel()) : nullptr;
    if (!source)
        return;
    // A cell opens its editor once.
    if (QStandardItem *item = source->itemFromIndex(proxy->mapToSource(index)))
        item->setEditable(false);
}

QDockEventViewStyledItemDelegate::QDockEventViewStyledItemDelegate(QObject *view)
    : QVkRowDelegateBase(view, true, QVkTableViewStyledItemDelegate::kRowHeight)
{
}

QDockEventViewStyledItemDelegate::~QDockEventViewStyledItemDelegate() = default;

// A null editor means the view opens none, whatever the item's flags say.
QWidget *QDockEventViewStyledItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                                        const QModelIndex &) const
{
    return nullptr;
}

void QDockEventViewStyledItemDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

QProgressItem::QProgressItem(GUI_SKIN::CSkinEntry *skin) : m_skin(skin)
{
    registerMetaType();
    if (!m_skin)
        return;
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_font = *font;
    GUI_SKIN::PIXIMG *completed = m_skin->get_pixmap_image(GUI_SKIN::kPixmapExportDone);
    GUI_SKIN::PIXIMG *failed = m_skin->get_pixmap_image(GUI_SKIN::kPixmapExportFailed);
    // Without both entries the constructor stops here, so colours and pictures keep their initial
    // values; only the font may already be set.
    if (!completed || !failed)
        return;
    if (const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextUpgradeDone))
        m_completedTextColor = *c;
    if (const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextUpgradeFailed))
        m_failedTextColor = *c;
    m_barBackgroundColor = QColor(6, 15, 22);
    m_barFillColor = QColor(24, 113, 188);
    // Both pictures or neither: drawing combines the height of one with the width of the other.
    // They stay the skin's property, while the font and colours are copies.
    if (completed->pixmap && failed->pixmap) {
        m_completedImage = completed->pixmap;
        m_failedImage = failed->pixmap;
    }
}

void QProgressItem::registerMetaType()
{
    // The static makes registration happen once, however many items are created.
    static const int id = qRegisterMetaType<QProgressItem *>("QProgressItem*");
    Q_UNUSED(id);
}

// Out-of-range values are clamped, 130 to 100 and -5 to 0. The state shows only at 100, so a
// failure has to be reported with 100 percent, or the bar stays on screen. No repaint is
// requested.
void QProgressItem::setProgress(int percent, int state)
{
    m_percent = qBound(0, percent, 100);
    m_state = state;
}

void QProgressItem::drawProgressCell(QPainter *painter, const QStyleOptionViewItem &option) const
{
    painter->save();
    painter->setFont(m_font);
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_percent < 100) {
        // A cell of 200 by 28 gives a bar from x = 30 to 169 and y = 11 to 16. Inside its
        // one-pixel frame 138 pixels can be filled: 50 percent fills 69 of them, from 31 to 99.
        const QRect bar = option.rect.adjusted(30, 11, -30, -11);
        painter->fillRect(bar, m_barBackgroundColor);
        QRect inner = bar.adjusted(1, 1, 0, -1);
        const int innerWidth = bar.right() - bar.left() - 1;
        const double fill = qMin(double(m_percent) / 100.0 * innerWidth, double(innerWidth));
        inner.setRight(inner.left() + int(fill) - 1);
        // At 0 percent the inner rectangle is empty, so nothing is filled.
        if (fill >= 0.1)
            painter->fillRect(inner, m_barFillColor);
    } else {
        QRect r = option.rect.adjusted(30, 0, -30, 0);
        // The failed picture's height centres either picture, and the completed one's width places
        // the text, so both should be the same size. With 16 by 16 pictures in a 28-pixel row at x
        // = 0, the picture sits 6 down and the text starts at 30 + 16 + 6 = 52.
        const int imageHeight = m_failedImage ? m_failedImage->height() : 0;
        const int offset = (option.rect.height() - imageHeight) / 2;
        // Any state other than kStateCompleted is shown as failed.
        const bool completed = m_state == kStateCompleted;
        painter->setPen(completed ? m_completedTextColor : m_failedTextColor);
        if (QPixmap *image = completed ? m_completedImage : m_failedImage)
            painter->drawPixmap(r.left(), r.top() + offset, *image);
        if (m_completedImage)
            r.setLeft(r.left() + m_completedImage->width() + 6);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                          completed ? QObject::tr("Completed") : QObject::tr("Failed"));
    }
    painter->restore();
}

} // namespace UI
