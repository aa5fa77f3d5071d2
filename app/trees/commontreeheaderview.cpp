/*
 * Paints a header's sections by hand and derives their titles, sort orders and column menu from a
 * list of labels. The constructor reads the skin and runs initSkin, which sets fonts, colours,
 * height and style. Labels must be set before setModel, because that is where they are turned into
 * titles and menu actions; setLabels alone changes no section. Afterwards only a language change
 * applies the labels again, and paintEvent reads the resulting titles through sectionTitle.
 */
#include "commontreeheaderview.h"

#include "checkindicators.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/skinholder.h>

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A colour the skin does not define becomes an invalid QColor instead of a null dereference.
QColor colourOr(const QColor *colour) { return colour ? *colour : QColor(); }
} // namespace

QCommonTreeHeaderView::QCommonTreeHeaderView(QWidget *parentView, UI::CSkinHolder *context,
                                             bool hasCheckBox)
    : QSkinHeaderView(parentView, hasCheckBox), m_context(context)
{
    m_skin = context ? context->skin() : nullptr;
    setSectionsClickable(true);
    // The base header flips the indicator of a clicked section only while it
    // shows one; this header paints its own sections, so none is drawn.
    setSortIndicatorShown(true);
    initSkin();
}

QCommonTreeHeaderView::~QCommonTreeHeaderView() = default;

bool QCommonTreeHeaderView::initSkin()
{
    const GUI_SKIN::LINEINFO *line =
        m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr;
    // Leaving here keeps the header's earlier font, colours, height and style, as nothing has been
    // applied yet.
    if (!line)
        return false;
    const QColor title = colourOr(m_skin->get_define_color(GUI_SKIN::kColorBright));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontColumnHeader))
        setHeaderFont(*font, title, title);
    const QColor ground = colourOr(m_skin->get_define_color(GUI_SKIN::kColorDeep));
    setBackgroundColors(ground, ground, ground);
    m_gridPen = QPen(colourOr(m_skin->get_define_color(GUI_SKIN::kColorPanel)), line->width);
    setFixedHeight(kHeaderHeight);
    if (const GUI_SKIN::ICONIMG *sort = m_skin->get_icon_image(GUI_SKIN::kIconTableSort)) {
        if (sort->icon)
            m_sortIcon = *sort->icon;
    }
    // initSkin is public and may run again; the unique connection keeps the slot from being called
    // twice for one change.
    connect(this, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
            SLOT(sortIndicatorChanged(int, Qt::SortOrder)), Qt::UniqueConnection);
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    // Only a header with a check box depends on the indicator images. On failure the new style has
    // no owner yet, so it is deleted here, while the font, colours and height set above stay.
    if (m_hasSelectAll && !UI::setSkinCheckIndicators(flat, m_skin)) {
        delete flat;
        return false;
    }
    // setStyle does not take ownership, so the header becomes the parent and the style is freed
    // with it.
    flat->setParent(this);
    setStyle(flat);
    return true;
}

void QCommonTreeHeaderView::setLabels(const QStringList &labels)
{
    if (labels != m_labels)
        m_labels = labels;
}

QSize QCommonTreeHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(m_headerHeight);
    return size;
}

void QCommonTreeHeaderView::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    if (!model)
        return;
    // Bounded by both counts: sections beyond the labels keep the model's titles and get no menu
    // action.
    for (int n = 0; n < count() && n < m_labels.size(); ++n) {
        // Entered before the label is tested, so a section that keeps its own title still has a
        // sort order entry.
        m_sortOrders.insert(n, -1);
        const QString label = m_labels.at(n);
        if (label == QLatin1String(kKeepTitleLabel))
            continue;
        model->setHeaderData(n, Qt::Horizontal, tr(label.toUtf8().constData()));
        auto *action = new QAction(label, m_columnMenu);
        // The action carries its section index, so it can be matched to a column without comparing
        // texts.
        action->setData(n);
        action->setEnabled(action->text() != tr("Title"));
        action->setCheckable(true);
        action->setChecked(!isSectionHidden(n));
        m_columnMenu->addAction(action);
    }
}

void QCommonTreeHeaderView::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !model())
        return;
    for (int n = 0; n < count() && n < m_labels.size(); ++n)
        model()->setHeaderData(n, Qt::Horizontal, tr(m_labels.at(n).toUtf8().constData()));
}

void QCommonTreeHeaderView::contextMenuEvent(QContextMenuEvent *) {}

void QCommonTreeHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    painter.fillRect(viewport()->rect(), m_backgroundColors[0]);
    painter.save();
    // Section positions count from the start of the content, not of the viewport. Left to right
    // with an offset of 50, a section at 120 is painted at 70.
    painter.translate(isRightToLeft() ? offset() : -offset(), 0);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int height = viewport()->height();
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    int hovered = -1;
    QRect hoveredRect;
    QString hoveredTitle;
    for (int n = 0; n < count(); ++n) {
        if (isSectionHidden(n))
            continue;
        const int left = sectionPosition(n);
        const QRect section(left, 0, sectionSize(n), height);
        const QString title = sectionTitle(n);
        painter.setPen(m_textColors[0]);
        painter.drawText(section, Qt::AlignCenter,
                         metrics.elidedText(title, Qt::ElideRight, section.width()));
        if (n > 0) {
            painter.setPen(m_gridPen);
            painter.drawLine(section.left(), section.top(), section.left(), section.bottom() + 1);
        }
        // The cursor is in widget coordinates and the section in content coordinates, so the
        // section gets the painter's shift before the test.
        if (section.translated(isRightToLeft() ? offset() : -offset(), 0).contains(cursor) &&
            viewport()->rect().contains(cursor)) {
            hovered = n;
            hoveredRect = section;
            hoveredTitle = title;
        }
    }
    if (hovered >= 0 && hovered == m_sortSection) {
        const int w = metrics.horizontalAdvance(hoveredTitle);
        const int margin = (hoveredRect.width() - w) / 2;
        const int s = int(0.3 * hoveredRect.height());
        const QPixmap pixmap = sortPixmap(hovered, s);
        // The icon is drawn only if the free space on each side exceeds the title's width. In a
        // section 200 wide and 44 high with a title of 60, margin is 70 and s is 13; the icon box
        // is 82 wide, so a pixmap 13 wide starts 9 pixels past the title.
        if (w < margin && !pixmap.isNull()) {
            const QRect iconRect(hoveredRect.left() + margin, hoveredRect.top(), s + w + 9,
                                 hoveredRect.height());
            const QRect place = QStyle::alignedRect(layoutDirection(),
                                                    Qt::AlignRight | Qt::AlignVCenter,
                                                    pixmap.size(), iconRect);
            painter.drawPixmap(place.topLeft(), pixmap);
        }
    }
    painter.restore();
}
