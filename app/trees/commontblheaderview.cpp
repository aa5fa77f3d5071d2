/*
 * Supplies the header's translated titles and paints all its sections in one pass. The labels are
 * kept untranslated, and titleSection writes their translations into the model's header data when
 * labels are set, a model is set or the language changes, so labels and model may arrive in either
 * order. paintEvent then draws ground, titles, check box and separators with the fonts and colours
 * taken from the skin, and last the sort icon if the pointer is over the sorted section.
 */
#include "commontblheaderview.h"

#include "checkindicators.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/skinlook.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
const char *const kContext = "QCommonTblHeaderView";
} // namespace

QCommonTblHeaderView::QCommonTblHeaderView(QWidget *parentView, GUI_SKIN::CSkinEntry *skin,
                                           bool hasCheckBox, int tableType)
    : QSkinHeaderView(parentView, hasCheckBox), m_tableType(tableType)
{
    m_skin = skin;
    // Turns off Qt's own reaction to clicks on a section, which would otherwise emit
    // sectionClicked and move the sort indicator.
    setSectionsClickable(false);

    if (m_skin) {
        using namespace GUI_SKIN;
        if (QFont *font = m_skin->get_font(kFontColumnHeader))
            setFont(*font);
        m_textColors[0] = UI::defineColor(m_skin, kColorBright);
        const QColor ground = UI::defineColor(m_skin, kColorDeep);
        setBackgroundColors(ground, ground, ground);
        const LINEINFO *line = m_skin->get_skin_line_info(kLineGrid);
        if (!line)
            return;
        m_gridPen = QPen(UI::defineColor(m_skin, kColorPanel), line->width);
    }
    setFixedHeight(kHeight);
    if (m_skin) {
        if (const GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(GUI_SKIN::kIconTableSort)) {
            if (icon->icon)
                m_sortIcon = *icon->icon;
        }
    }
    connect(this, &QHeaderView::sortIndicatorChanged, this,
            &QCommonTblHeaderView::sortIndicatorChanged);

    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    // QWidget::setStyle does not take ownership, so the header is made the parent and the style is
    // deleted with it.
    flat->setParent(this);
    if (!m_hasSelectAll) {
        flat->setIndicatorPixmaps(nullptr, nullptr, nullptr, nullptr);
    } else if (!UI::setSkinCheckIndicators(flat, m_skin)) {
        // The indicator then keeps the application's look.
        delete flat;
        return;
    }
    setStyle(flat);
}

QCommonTblHeaderView::~QCommonTblHeaderView() = default;

QSize QCommonTblHeaderView::sizeHint() const
{
    // Names QHeaderView directly, so a size hint of the QSkinHeaderView in between takes no part.
    return QHeaderView::sizeHint();
}

void QCommonTblHeaderView::titleSection(int section)
{
    // A section beyond the end of the label list keeps the title the model already has.
    if (!model() || section >= m_labels.size())
        return;
    // translate returns the label itself when there is no translation, so an untranslated title
    // still shows.
    model()->setHeaderData(section, Qt::Horizontal,
                           QCoreApplication::translate(kContext,
                                                       m_labels.at(section).toUtf8().constData()),
                           Qt::DisplayRole);
}

void QCommonTblHeaderView::setHeaderLabels(const QStringList &labels)
{
    m_labels = labels;
    for (int section = 0; section < count(); ++section)
        titleSection(section);
}

void QCommonTblHeaderView::setModel(QAbstractItemModel *model)
{
    // Has to come first: count() below must already speak of the new model's sections.
    QHeaderView::setModel(model);
    m_sortOrders.clear();
    for (int section = 0; section < count(); ++section) {
        // -1 is neither Qt::AscendingOrder (0) nor Qt::DescendingOrder (1), so no section starts
        // out with an order from the previous model.
        m_sortOrders.insert(section, -1);
        // A "DevInfo" section keeps the model's own title.
        if (section < m_labels.size() && m_labels.at(section) == QLatin1String("DevInfo"))
            continue;
        titleSection(section);
    }
}

void QCommonTblHeaderView::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        for (int section = 0; section < count(); ++section)
            titleSection(section);
    }
}

void QCommonTblHeaderView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    // Filled before the translation below, so the ground covers the visible area however far the
    // header is scrolled.
    painter.fillRect(viewport()->rect(), m_backgroundColors[0]);
    const int offset = this->offset();
    // Section positions count from the start of the header's content. Left to right, with an
    // offset of 120, a section at 200 lands at x 80.
    painter.translate(isRightToLeft() ? offset : -offset, 0);

    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    int hovered = -1;
    QRect hoveredRect;
    for (int section = 0; section < count(); ++section) {
        if (isSectionHidden(section))
            continue;
        const QRect rect(sectionPosition(section), 0, sectionSize(section), viewport()->height());
        const QString title = sectionTitle(section);
        painter.setPen(m_textColors[0]);
        painter.drawText(rect, Qt::AlignCenter,
                         fontMetrics().elidedText(title, Qt::ElideRight, rect.width()));
        if (section == 0 && m_hasSelectAll) {
            QStyleOptionButton box;
            box.initFrom(this);
            box.rect = rect;
            box.state |= QStyle::State_Off;
            if (m_selectAll)
                box.state |= QStyle::State_On;
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
            m_checkBoxRect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
            // Leaves out the separator and the hover test, so a first section with a check box
            // never shows the sort icon.
            continue;
        }
        if (section != 0) {
            painter.setPen(m_gridPen);
            painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom() + 1);
        }
        // The pointer is in viewport coordinates and rect in content coordinates, so the rectangle
        // is shifted the way the painter was before the two are compared.
        if (rect.translated(isRightToLeft() ? offset : -offset, 0).contains(mouse)) {
            hovered = section;
            hoveredRect = rect;
        }
    }
    if (hovered < 0 || hovered != m_sortSection)
        return;
    const QString title = sectionTitle(hovered);
    const int w = fontMetrics().horizontalAdvance(title);
    const int d = (hoveredRect.right() - hoveredRect.left() - w + 1) / 2;
    // d is the blank space on either side of the centred title, and the icon appears only while
    // the title is narrower than that. In a section 200 wide, a title of 60 leaves 70 and passes;
    // one of 70 leaves 65 and gets no icon.
    if (w >= d)
        return;
    // The icon's size follows the header height: 44 gives 13.
    const int g = int(hoveredRect.height() * 0.3);
    const QRect iconRect(hoveredRect.left() + d + 4, hoveredRect.top(), g, hoveredRect.height());
    const QPixmap pixmap = sortPixmap(hovered, g);
    style()->drawItemPixmap(&painter, iconRect, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}
