#include "pagenumwidget.h"

#include "searchlineedit.h"
#include "skinlook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QHBoxLayout>
#include <QIntValidator>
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
    m_skin = UI::currentSkin();
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(0);

    if (!m_currentField) {
        m_currentField = makeField();
        m_currentField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_currentField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_currentField->setValidator(new QIntValidator(0, kItemTotal, this));
        connect(m_currentField, SIGNAL(doubleClicked()), this, SLOT(slotCurrentPageDoubleClicked()));
        connect(m_currentField, SIGNAL(returnPressed()), this, SLOT(slotCruuentReturnPressed()));
        QWidget *owner = parentWidget();
        if (owner && owner->metaObject()->indexOfSlot("slotUpdateCurrentPage()") >= 0)
            connect(this, SIGNAL(signalUpdateCurrentPage()), owner, SLOT(slotUpdateCurrentPage()));
        m_layout->addWidget(m_currentField, 129);
    }
    if (!m_separatorField) {
        m_separatorField = makeField();
        m_separatorField->setText(QStringLiteral("/"));
        m_separatorField->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_separatorField->setAlignment(Qt::AlignCenter);
        m_separatorField->setFixedSize(8, 28);
        m_layout->addWidget(m_separatorField, 0);
    }
    if (!m_countField) {
        m_countField = makeField();
        m_countField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_countField->setFocusPolicy(Qt::NoFocus);
        m_countField->setValidator(new QIntValidator(0, kItemTotal, this));
        m_countField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_layout->addWidget(m_countField, 130);
    }
    setLayout(m_layout);
    if (m_skin) {
        setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizePageNumWidth),
                     m_skin->get_coordinate_size(GUI_SKIN::kSizePageNumHeight));
        if (const QColor *c = m_skin->get_define_color(GUI_SKIN::kColorDeep))
            setBackgroundColor(*c);
    }
    refresh();
}

void PageNumWidget::refresh()
{
    m_currentField->setText(PageCounter::text(m_pages.current + 1));
    m_countField->setText(PageCounter::text(m_pages.count));
}

void PageNumWidget::setCurrentPage(int index)
{
    if (m_pages.setCurrent(index))
        refresh();
}

void PageNumWidget::setPageCount(int count)
{
    m_pages.count = count;
    refresh();
}

void PageNumWidget::setItemsPerPage(int n)
{
    if (m_pages.setItemsPerPage(n))
        refresh();
}

void PageNumWidget::nextPage()
{
    m_pages.next();
    refresh();
}

void PageNumWidget::previousPage()
{
    m_pages.previous();
    refresh();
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

void PageNumWidget::slotCurrentPageDoubleClicked()
{
    m_currentField->setReadOnly(false);
    m_currentField->selectAll();
}

void PageNumWidget::slotCruuentReturnPressed()
{
    m_currentField->deselect();
    m_currentField->setReadOnly(true);
    if (m_pages.enter(m_currentField->text()))
        refresh();
    emit signalUpdateCurrentPage();
}

void PageNumWidget::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), m_backgroundColor);
        if (m_backgroundPixmap)
            style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, *m_backgroundPixmap);
    }
    QWidget::paintEvent(event);
}

} // namespace UI
