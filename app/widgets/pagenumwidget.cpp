/*
 * Shows a pager as three read-only fields over a background painted with adjustable opacity. The
 * constructor builds the fields through PageFields, which holds the page and the count and writes
 * them into the fields. A double click unlocks the current-page field; Return locks it again and
 * hands the typed text to the paging, then a signal tells the owner, who can read currentPage().
 */
#include "pagenumwidget.h"

#include "searchlineedit.h"
#include "skinlook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace UI {

PageNumWidget::PageNumWidget(QWidget *parent, int number, const QString &text)
    : QWidget(parent), m_number(number), m_text(text)
{
    buildControls();
}

PageNumWidget::~PageNumWidget() = default;

SearchLineEdit *PageNumWidget::makeField()
{
    auto *field = new SearchLineEdit(this);
    field->setContentsMargins(0, 0, 0, 0);
    field->setReadOnly(true);
    // Without a skin the fields keep the plain looks.
    if (m_skin) {
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupCell))
            field->setFont(*font);
        if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorDeep))
            field->setBackgroundColor(*c);
        if (const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextSchedule))
            field->setTextColor(*c);
    }
    return field;
}

void PageNumWidget::buildControls()
{
    // Must come first: makeField(), run three times by makePageFields(), takes its font and
    // colours from m_skin.
    m_skin = UI::currentSkin();
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(0);

    makePageFields(this, m_currentField, m_separatorField, m_countField, [this] { return makeField(); });
    m_currentField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_currentField, SIGNAL(doubleClicked()), this, SLOT(slotCurrentPageDoubleClicked()));
    connect(m_currentField, SIGNAL(returnPressed()), this, SLOT(slotCruuentReturnPressed()));
    // The string-based connect would fail with a runtime warning on a parent without this slot, so
    // the parent's meta-object is asked first; inherited slots count too.
    QWidget *owner = parentWidget();
    if (owner && owner->metaObject()->indexOfSlot("slotUpdateCurrentPage()") >= 0)
        connect(this, SIGNAL(signalUpdateCurrentPage()), owner, SLOT(slotUpdateCurrentPage()));
    m_layout->addWidget(m_currentField, 129);
    m_layout->addWidget(m_separatorField, 0);
    m_layout->addWidget(m_countField, 130);
    setLayout(m_layout);
    if (m_skin) {
        setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizePageNumWidth),
                     m_skin->get_coordinate_size(GUI_SKIN::kSizePageNumHeight));
        if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorDeep))
            setBackgroundColor(*c);
    }
    refreshPageFields();
}

void PageNumWidget::setOpacity(double opacity)
{
    m_opacity = opacity;
    repaint();
}

void PageNumWidget::setBackgroundPixmap(QPixmap *pixmap)
{
    if (!pixmap)
        return;
    m_backgroundPixmap = pixmap;
    repaint();
}

void PageNumWidget::setBackgroundColor(const QColor &color) { m_backgroundColor = color; }

QSize PageNumWidget::backgroundPixmapSize() const
{
    if (!m_backgroundPixmap || m_backgroundPixmap->isNull())
        return QSize(0, 0);
    return m_backgroundPixmap->size();
}

void PageNumWidget::slotCurrentPageDoubleClicked() { startPageEntry(); }

void PageNumWidget::slotCruuentReturnPressed()
{
    // The entry is taken before the signal so that a receiver already reads the new page. The
    // signal goes out even when the typed text changed nothing.
    finishPageEntry();
    emit signalUpdateCurrentPage();
}

void PageNumWidget::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before the base handler runs. The opacity covers colour and
        // pixmap but not the fields, which are child widgets painting themselves.
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), m_backgroundColor);
        if (m_backgroundPixmap)
            style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, *m_backgroundPixmap);
    }
    QWidget::paintEvent(event);
}

} // namespace UI
