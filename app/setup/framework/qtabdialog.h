// The base of a dialog that hosts up to five pages behind one button strip:
// the setup window's tabs hold one page each under a hidden strip, the user
// editors several under a visible one. The dialog is the strip's callback
// and shows the page of the chosen button.
#pragma once

#include "qmenudialog.h"
#include "qmenuwidget.h"

#include <QBoxLayout>
#include <QColor>
#include <QDialog>
#include <QPen>

struct SetupContext;

namespace GUI_SKIN {
class CSkinEntry;
}

class QTabDialog : public QDialog, public QMenuWidget::Callback
{
    Q_OBJECT

public:
    static constexpr int kMaxPages = 5;

    QTabDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Closes each page before deleting it, then the strip.
    ~QTabDialog() override;

    // Editor form: a visible strip, pages fixed at 468 high and hidden until
    // chosen, their group and level signals reaching this dialog by name.
    template <typename T> T *addPage(const QString &title);
    // Setup-tab form: a hidden strip and a shown page.
    template <typename T> T *addSetupPage(const QString &title);

    void applySkin();
    // Activates and shows the page at index, hides the others; the count.
    int setCurrentPage(int index);
    void onMenuClicked(QMenuWidget *strip, int index) override;
    virtual void setActive(bool active);

    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    void setBorderPen(int width, const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    QPen borderPen() const { return m_pen; }

    QMenuWidget *menuStrip() const { return m_strip; }
    QMenuDialog *page(int index) const
    {
        return index >= 0 && index < kMaxPages ? m_pages[index] : nullptr;
    }
    // Tests put a scripted page in a slot; the dialog takes it over.
    void replacePageForTest(int index, QMenuDialog *page);

public slots:
    void slotChangeGroup(QString sGroupGuid);
    void slotChangePermissionLevel(int nPermissionLevel);

protected:
    // What the setup tabs forward to their pages, in strip order.
    int configurePages(QGlobalConfig *config);
    int sumPageChanges(QGlobalConfig *config, int flag);
    void activatePages(bool active);
    // The tab's fill and a line along its bottom edge.
    void paintTab();

    void makeStrip(bool setupForm);
    void storePage(int index, QMenuDialog *page);

    QMenuDialog *m_pages[kMaxPages] = {};
    QMenuWidget *m_strip = nullptr;
    QColor m_backgroundColor;
    QPen m_pen;
    QBoxLayout *m_layout = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    SetupContext *m_context = nullptr;
};

// A tab of the setup window: one page under a hidden strip, to which the
// tab forwards the working copy, activation and apply.
class QSetupPageTab : public QTabDialog
{
    Q_OBJECT

public:
    QSetupPageTab(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // -1 without a copy; the callers use no result.
    int setConfig(QGlobalConfig *config);
    // The sum of the pages' counts; -2 when a page slot is empty.
    int applyChanges(QGlobalConfig *config, int flag);
    void setActive(bool active) override;

protected:
    // Adds the tab's page and chooses its button.
    template <typename T> T *addTabPage(const QString &title);
    // The page in the first slot, null when a test put another there.
    template <typename T> T *firstPage() const { return qobject_cast<T *>(page(0)); }

    void paintEvent(QPaintEvent *event) override;
};

template <typename T> T *QTabDialog::addPage(const QString &title)
{
    if (!m_strip) {
        makeStrip(false);
        if (layout()) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(20, 0, 20, 0);
            row->setSpacing(0);
            row->addWidget(m_strip);
            if (auto *box = qobject_cast<QBoxLayout *>(layout()))
                box->addLayout(row);
        } else {
            m_layout = new QVBoxLayout(this);
            m_layout->setSpacing(0);
            m_layout->setContentsMargins(20, 0, 20, 9);
            m_layout->addWidget(m_strip);
        }
    }
    T *page = new T(this, Qt::WindowFlags());
    connect(page, SIGNAL(signalChangeGroup(QString)), this, SLOT(slotChangeGroup(QString)));
    connect(page, SIGNAL(signalChangePermissionLevel(int)), this,
            SLOT(slotChangePermissionLevel(int)));
    const int index = m_strip->addButton(title);
    m_strip->setButtonPage(index, page);
    storePage(index, page);
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        box->addSpacing(0);
        box->addWidget(page);
    }
    page->setFixedHeight(468);
    page->hide();
    return page;
}

template <typename T> T *QTabDialog::addSetupPage(const QString &title)
{
    if (!m_strip) {
        makeStrip(true);
        if (!layout()) {
            m_layout = new QVBoxLayout(this);
            m_layout->setSpacing(0);
            m_layout->setContentsMargins(20, 0, 20, 1);
            m_layout->addWidget(m_strip);
        }
        m_strip->hide();
    }
    T *page = new T(this, Qt::WindowFlags());
    const int index = m_strip->addButton(title);
    m_strip->setButtonPage(index, page);
    page->setContentsMargins(0, 0, 0, 0);
    storePage(index, page);
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        box->addSpacing(0);
        box->addWidget(page);
    }
    page->show();
    return page;
}

template <typename T> T *QSetupPageTab::addTabPage(const QString &title)
{
    T *page = addSetupPage<T>(title);
    if (m_strip)
        m_strip->slotClickedMenuButton(1);
    return page;
}
