// Draws the kit's message boxes (every picture kind and button set, and the
// event box), the wait dialog, the page navigator, the search widgets, the
// page-number widget, the dock title bar and the window title bars of the
// modes in use to a PNG for people to look at:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bin/gallery_widgets_dialogs [out.png]
// Without an argument it writes gallery_widgets_dialogs.png in
// $ORV_TEST_SCRATCH (or the working folder). The boxes and the wait dialog
// are windows of their own; each is drawn below the grid of controls.
#include "gallery.h"

#include <widgets/colormessagebox.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/loaddingdlg.h>
#include <widgets/o2dwtitlebar.h>
#include <widgets/pagenumwidget.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/titlebar.h>
#include <widgets/widgetfactory.h>

#include <config/globalconfig.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <memory>
#include <vector>

namespace {

using GUI_SKIN::CSkinEntry;

// Gives an invalid colour for an id the skin lacks, so callers need no null test.
QColor define(CSkinEntry *skin, quint16 id)
{
    const QColor *c = skin->get_define_color(id);
    return c ? *c : QColor();
}

// Lays the embedded controls out in a grid, and keeps the dialogs apart in m_windows because a
// window can't sit in a layout as a plain child. picture() puts both parts into one image.
class Gallery : public QWidget
{
public:
    explicit Gallery(CSkinEntry *skin) : m_skin(skin), m_holder(skin)
    {
        // The skin is made current before any control exists: the navigator, page number and
        // search widgets below are constructed without being handed one.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        m_grid = gallery::grid(this, define(skin, 10));
        int row = 0;
        for (int mode : {4, 9, 12, 36, 64}) {
            m_grid->addWidget(caption(QStringLiteral("title bar %1").arg(mode)), row, 0);
            // The bars get the address of m_holder, which is why the holder is a member and not a
            // local.
            auto *bar = new UI::Titlebar(this, &m_holder, mode);
            bar->setTitle(QStringLiteral("Device Setup"));
            bar->setFixedWidth(560);
            bar->setMaximizeState(mode == 12 ? 2 : 0);
            // row moves on only with the last widget of a row, so the caption and the control
            // share the same value. The bar spans columns 1 to 3.
            m_grid->addWidget(bar, row++, 1, 1, 3);
        }
        m_grid->addWidget(caption(QStringLiteral("navigator")), row, 0);
        auto *navi = new QIvoraPageNavi(this);
        navi->setItemsPerPage(9);
        navi->setCurrentPage(2);
        m_grid->addWidget(navi, row, 1);
        m_grid->addWidget(caption(QStringLiteral("page number")), row, 2);
        auto *pages = new UI::PageNumWidget(this, 0, QString());
        pages->setItemsPerPage(16);
        m_grid->addWidget(pages, row++, 3);
        // Each search type appears twice, once empty to show its prompt and once with text typed
        // in.
        for (int type : {0, 1}) {
            m_grid->addWidget(caption(QStringLiteral("search %1").arg(type)), row, 0);
            QIvoraSearch *empty = createSearchWidget(type, QStringLiteral("Device name"), this);
            empty->setFixedSize(260, 32);
            m_grid->addWidget(empty, row, 1);
            QIvoraSearch *typed = createSearchWidget(type, QStringLiteral("Device name"), this);
            typed->lineEdit()->setText(QStringLiteral("Gate"));
            typed->setFixedSize(260, 32);
            m_grid->addWidget(typed, row++, 2, 1, 2);
        }
        m_grid->addWidget(caption(QStringLiteral("dock title")), row, 0);
        auto *dock = new O2DWTitleBar(QStringLiteral("Event List"), skin, this);
        dock->setFixedWidth(260);
        m_grid->addWidget(dock, row++, 1);

        struct Box
        {
            int kind, set;
            const char *message;
        } const boxes[] = {
            {1, QColorMessageBox::Done, "The settings have been saved."},
            {2, QColorMessageBox::YesNo, "Delete the selected group and its 12 cameras?"},
            {4, QColorMessageBox::OkCancel,
             "The recorder \"<b>Warehouse NVR</b>\" did not answer. Check the address and the "
             "network, then try again; the remaining devices stay connected while you do."},
        };
        // The boxes are only constructed here; they are shown one at a time in picture().
        for (const Box &b : boxes)
            m_windows.emplace_back(new QColorMessageBox(b.kind, QString(),
                                                        QString::fromUtf8(b.message), b.set, this,
                                                        skin));
        m_windows.emplace_back(new QColorEventNotiMessageBox(
            4, QString(), QStringLiteral("Motion detected on Gate 2."), 1,
            QColorMessageBox::OkCancel, this, skin));
        auto *wait = new QLoaddingDlg(QStringLiteral("Please wait."), this, skin);
        // m_windows owns the dialog, so closing it must not delete it as well.
        wait->setAttribute(Qt::WA_DeleteOnClose, false);
        wait->setCloseButtonHidden(false);
        m_windows.emplace_back(wait);
    }

    // The grid, then every window in a row below it.
    QPixmap picture()
    {
        std::vector<QPixmap> shots;
        int width = 0;
        int height = 0;
        for (const auto &w : m_windows) {
            // A window gets its final size and layout when shown, so it is shown and its events
            // are handled before the grab. Hiding it again keeps the windows from piling up.
            w->show();
            QApplication::processEvents();
            shots.push_back(w->grab());
            width += shots.back().width() + 16;
            height = qMax(height, shots.back().height());
            w->hide();
        }
        const QPixmap top = grab();
        // Each shot counts 16 pixels for the gap after it, and one more 16 covers the left margin.
        // Three shots of 300 give 948 + 16 = 964: they start at 16, 332 and 648, and the last ends
        // at 948. If the grid is wider, its width wins.
        QPixmap all(qMax(top.width(), width + 16), top.height() + height + 16);
        all.fill(define(m_skin, 10));
        QPainter painter(&all);
        painter.drawPixmap(0, 0, top);
        int x = 16;
        for (const QPixmap &shot : shots) {
            painter.drawPixmap(x, top.height(), shot);
            x += shot.width() + 16;
        }
        return all;
    }

private:
    QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text, this);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, define(m_skin, 15));
        label->setPalette(pal);
        return label;
    }

    CSkinEntry *m_skin;
    UI::CSkinHolder m_holder;
    QGridLayout *m_grid = nullptr;
    // The dialogs also have this widget as parent, yet are deleted once: members go before the
    // QWidget base deletes its children, and a dying child removes itself from its parent.
    std::vector<std::unique_ptr<QDialog>> m_windows;
};

} // namespace

int main(int argc, char **argv)
{
    // The second function replaces a plain grab of the widget. Its cast holds because the first
    // function makes a Gallery.
    return gallery::run(
        argc, argv, "gallery_widgets_dialogs",
        [](CSkinEntry *skin) { return std::make_unique<Gallery>(skin); },
        [](QWidget *shown) { return static_cast<Gallery *>(shown)->picture(); });
}
