#include "datetimepickwidget.h"

#include <skin/skinentry.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimeEdit>

QVKTDateTimePickWidget::QVKTDateTimePickWidget(GUI_SKIN::CSkinEntry *skin, bool rangeLimit,
                                               QWidget *parent, const QColor &background)
    : QWidget(parent), m_skin(skin), m_rangeLimit(rangeLimit), m_background(background),
      m_dateEdit(new QDateEdit(this)), m_timeEdit(new QTimeEdit(this))
{
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    QFont *font = m_skin ? m_skin->get_font(37) : nullptr;
    QColor *text = m_skin ? m_skin->get_define_color(8) : nullptr;
    for (QAbstractSpinBox *edit : {static_cast<QAbstractSpinBox *>(m_dateEdit),
                                   static_cast<QAbstractSpinBox *>(m_timeEdit)}) {
        edit->setFrame(false);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        edit->setAlignment(Qt::AlignCenter);
        if (font)
            edit->setFont(*font);
        QPalette palette = edit->palette();
        if (m_background.isValid())
            palette.setColor(QPalette::Base, m_background);
        if (text)
            palette.setColor(QPalette::Text, *text);
        edit->setPalette(palette);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    layout->addWidget(m_dateEdit, 1);
    layout->addWidget(m_timeEdit, 1);
    m_value = QDateTime(m_dateEdit->date(), m_timeEdit->time(), Qt::UTC);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this] { takeEdits(); });
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, [this] { takeEdits(); });
}

QVKTDateTimePickWidget::~QVKTDateTimePickWidget() = default;

void QVKTDateTimePickWidget::setDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return;
    // One announcement for both edits.
    m_setting = true;
    m_dateEdit->setDate(dateTime.date());
    m_timeEdit->setTime(dateTime.time());
    m_setting = false;
    takeEdits();
}

void QVKTDateTimePickWidget::takeEdits()
{
    if (m_setting)
        return;
    m_value = QDateTime(m_dateEdit->date(), m_timeEdit->time(), Qt::UTC);
    emit changeDateTime(m_value);
}

void QVKTDateTimePickWidget::paintEvent(QPaintEvent *event)
{
    if (m_background.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
    }
    QWidget::paintEvent(event);
}
