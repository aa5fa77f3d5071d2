/*
 * Runs a tab dialog's pages out of fixed slots. The templates in the header build the strip
 * through makeStrip() and file each page with storePage() under the number its button got, and the
 * functions here walk strip and slots together by that shared index. A click on the strip arrives
 * in onMenuClicked(), which shows one page and hides the others. QSetupPageTab turns applying,
 * activation and painting into calls of the protected helpers. The skin is read once, in the
 * constructor, so SetupContext must be filled before a tab dialog is made.
 */
#include "qtabdialog.h"

#include "setupcontext.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QPainter>

QTabDialog::QTabDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_context(SetupContext::instance())
{
    m_skin = m_context->skin;
}

QTabDialog::~QTabDialog()
{
    // The pages are also child widgets of this dialog. Deleting one by hand takes it off the child
    // list, so the base destructor does not delete it a second time.
    for (int i = 0; i < kMaxPages; ++i) {
        if (QMenuDialog *page = m_pages[i]) {
            page->close();
            delete page;
            m_pages[i] = nullptr;
        }
    }
    // Entries shift down as each goes, so the first one goes every time.
    if (m_strip) {
        for (int i = 0; i < kMaxPages && m_strip->count() > 0; ++i)
            m_strip->removeButton(0);
        delete m_strip;
        m_strip = nullptr;
    }
}

void QTabDialog::makeStrip(bool setupForm)
{
    m_strip = new QMenuWidget(this, this);
    if (setupForm)
        m_strip->setContentsMargins(0, 0, 0, 0);
    applySkin();
}

void QTabDialog::storePage(int index, QMenuDialog *page)
{
    if (index >= 0 && index < kMaxPages)
        m_pages[index] = page;
}

void QTabDialog::replacePageForTest(int index, QMenuDialog *page)
{
    if (index < 0 || index >= kMaxPages)
        return;
    // The old page goes first, then both the slot and the strip are pointed at the new one, so
    // neither keeps a deleted page.
    delete m_pages[index];
    m_pages[index] = page;
    if (m_strip)
        m_strip->setButtonPage(index, page);
}

void QTabDialog::applySkin()
{
    if (!m_strip || !m_skin)
        return;
    if (GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineTabStrip))
        m_strip->setBorderPen(line->width, line->color);
    GUI_SKIN::TEXT_BUTTON *look = m_skin->get_text_button_info(GUI_SKIN::kTextButtonTab);
    if (!look)
        return;
    const QColor fill = m_skin->get_define_color(GUI_SKIN::kColorPanel)
                            ? *m_skin->get_define_color(GUI_SKIN::kColorPanel)
                            : QColor();
    // All five states get the same fill, so these calls set the states apart by text colour alone.
    m_strip->setFillColors(fill, fill, fill, fill, fill);
    QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupTab);
    const GUI_SKIN::BUTTONCOLOR text = look->textColors ? *look->textColors : GUI_SKIN::BUTTONCOLOR();
    m_strip->setTextFontAndColors(font ? *font : QFont(), text.normal, text.pressed, text.hover,
                                  text.disabled, text.fifth);
    m_strip->setButtonSize(look->width, look->height);
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip->setBackgroundColor(fill);
    m_strip->setFixedHeight(60);
}

int QTabDialog::setCurrentPage(int index)
{
    if (!m_strip)
        return 0;
    for (int i = 0; i < m_strip->count() && i < kMaxPages; ++i) {
        QMenuDialog *page = m_pages[i];
        if (!page)
            continue;
        // Only the chosen page is activated, and before it is shown; the others are hidden without
        // a setActive(false).
        if (i == index)
            page->setActive(true);
        page->setPageVisible(i == index);
    }
    return m_strip->count();
}

// Answers this dialog's own strip only. Unlike setCurrentPage(), a click changes visibility and
// activates nothing.
void QTabDialog::onMenuClicked(QMenuWidget *strip, int index)
{
    if (!m_strip || strip != m_strip)
        return;
    for (int i = 0; i < m_strip->count() && i < kMaxPages; ++i)
        if (QMenuDialog *page = m_pages[i])
            page->setPageVisible(i == index);
}

void QTabDialog::setActive(bool) {}

void QTabDialog::setBorderPen(int width, const QColor &color)
{
    m_pen.setWidth(width);
    m_pen.setColor(color);
}

void QTabDialog::slotChangeGroup(QString) {}
void QTabDialog::slotChangePermissionLevel(int) {}

int QTabDialog::configurePages(QGlobalConfig *config)
{
    if (!config)
        return -1;
    if (!m_strip)
        return -2;
    for (int i = 0; i < m_strip->count() && i < kMaxPages; ++i) {
        if (!m_pages[i])
            break;
        m_pages[i]->setConfig(config);
    }
    return -2;
}

// Adds up what the pages report: counts of 2 and 1 give 3. Pages ahead of an empty slot have
// already applied their changes when -2 is returned.
int QTabDialog::sumPageChanges(QGlobalConfig *config, int flag)
{
    if (!m_strip)
        return 0;
    int sum = 0;
    for (int i = 0; i < m_strip->count(); ++i) {
        QMenuDialog *p = page(i);
        if (!p)
            return -2;
        sum += p->applyChanges(config, flag);
    }
    return sum;
}

void QTabDialog::activatePages(bool active)
{
    if (!m_strip)
        return;
    for (int i = 0; i < m_strip->count() && i < kMaxPages; ++i)
        if (m_pages[i])
            m_pages[i]->setActive(active);
}

// Call it from a paintEvent() only, since QPainter may paint on a widget only during its paint
// event.
void QTabDialog::paintTab()
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_pen);
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

QSetupPageTab::QSetupPageTab(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags) {}

int QSetupPageTab::setConfig(QGlobalConfig *config)
{
    return configurePages(config);
}

int QSetupPageTab::applyChanges(QGlobalConfig *config, int flag)
{
    return sumPageChanges(config, flag);
}

void QSetupPageTab::setActive(bool active)
{
    activatePages(active);
}

void QSetupPageTab::paintEvent(QPaintEvent *)
{
    paintTab();
}
