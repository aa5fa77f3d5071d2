// Draws the kit's base tree and table views (on the flat style, with header
// lines), the colour check boxes, an open colour combo box and the two
// skinned menus to a PNG for people to look at:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bin/gallery_widgets_views [out.png]
// Without an argument it writes gallery_widgets_views.png in
// $ORV_TEST_SCRATCH (or the working folder). Pop-ups are real windows; their
// pictures are drawn where they show on screen, the menus beside the views.
#include "gallery.h"

#include <config/globalconfig.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorcombobox.h>
#include <widgets/flatstyle.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktreeview.h>

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>

#include <memory>

namespace {

using GUI_SKIN::CSkinEntry;

// Builds a single window from one skin and turns it into a picture. The constructor fills a grid
// with the tree, table, check boxes and combo box, and prepares the menus, which stay outside the
// grid. Once the window is on screen, openPopups() opens the combo list and menus at global
// positions, and picture() then paints the window and lays each pop-up over it at the same offset.
// The calls must come in that order, since both later steps map from the window's screen position.
class Gallery : public QWidget
{
public:
    // The skin must not be null: define() and the font lookups use it unchecked, and only its
    // pointer is kept.
    explicit Gallery(CSkinEntry *skin) : m_skin(skin), m_holder(skin)
    {
        // Both globals are set before the first widget is made, so code that reads the current
        // skin while a widget is being built finds this one.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        m_grid = gallery::grid(this, define(10));
        m_grid->addWidget(caption(QStringLiteral("QVkTreeView")), 0, 0);
        m_grid->addWidget(caption(QStringLiteral("QVkTableView, QVkTableViewHeader")), 0, 1);
        m_grid->addWidget(makeTree(), 1, 0);
        m_grid->addWidget(makeTable(), 1, 1);
        m_grid->addWidget(caption(QStringLiteral("QColorCheckBox")), 2, 0);
        m_grid->addWidget(caption(QStringLiteral("QColorComboBox (open, 9 items)")), 2, 1);
        m_grid->addWidget(makeChecks(), 3, 0);
        m_grid->addWidget(makeCombo(), 3, 1, Qt::AlignLeft | Qt::AlignTop);
        // Room below the box for its list.
        m_grid->setRowMinimumHeight(4, 7 * 28 - 20);
        makeMenus();
    }

    void openPopups()
    {
        // The window must already be shown and placed, because the menu positions below are mapped
        // from it.
        m_combo->showPopup();
        m_menu->popup(mapToGlobal(QPoint(width() + 20, 40)));
        // Needs m_menu to be open, since its screen position is the base. The sub-menu overlaps
        // its parent's right edge by 4 pixels and starts level with the Layout entry.
        m_sub->popup(m_menu->mapToGlobal(QPoint(m_menu->width() - 4, m_subTop)));
        m_context->popup(mapToGlobal(QPoint(width() + 20, 300)));
    }

    QPixmap picture()
    {
        // grab() renders the window and its child widgets but no separate windows, so the pop-ups
        // are painted on afterwards.
        QPixmap views = grab();
        // The extra 420 pixels hold the menus. A 700 x 400 window gives a 1120 x 460 picture; the
        // minimum height leaves 160 pixels below the context menu's top at y = 300.
        QPixmap shot(views.width() + 420, qMax(views.height(), 460));
        shot.fill(define(10));
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, views);
        // Subtracting this turns a pop-up's screen position into picture coordinates. In a 700
        // pixel wide window the main menu opened at (720, 40) lands there again, unless the screen
        // edge moved it.
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        // The list is found as a QFrame below the combo box. If there is none, or it is hidden,
        // the picture is simply made without it.
        if (QFrame *list = m_combo->findChild<QFrame *>(); list && list->isVisible())
            painter.drawPixmap(list->pos() - origin, list->grab());
        painter.setPen(define(8));
        painter.setFont(captionFont());
        painter.drawText(views.width() + 4, 30, QStringLiteral("QVkMenu with a sub-menu"));
        painter.drawText(views.width() + 4, 290, QStringLiteral("QVkContextMenu"));
        // The order matters: the sub-menu comes after its parent and so covers the overlapping
        // strip. The casts give the braced list one element type.
        for (QMenu *m : {static_cast<QMenu *>(m_menu.get()), static_cast<QMenu *>(m_sub),
                         static_cast<QMenu *>(m_context.get())})
            painter.drawPixmap(m->pos() - origin, m->grab());
        return shot;
    }

private:
    // Returns a copy, or an invalid QColor when the skin has no entry for id.
    QColor define(quint16 id) const
    {
        const QColor *c = m_skin->get_define_color(id);
        return c ? *c : QColor();
    }
    QFont captionFont() const
    {
        QFont *f = m_skin->get_font(35);
        return f ? *f : font();
    }
    // The label has no parent yet; it gets one when the grid takes it.
    QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text);
        label->setFont(captionFont());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, define(8));
        label->setPalette(pal);
        return label;
    }
    // Window, text and highlight from the skin, as the setup pages give them.
    void skinView(QAbstractItemView *view)
    {
        // setStyle() takes no ownership, so the one style held by m_flat can serve both views.
        view->setStyle(m_flat.get());
        QPalette pal = view->palette();
        pal.setColor(QPalette::Window, define(11));
        pal.setColor(QPalette::Text, define(15));
        pal.setColor(QPalette::HighlightedText, define(0));
        view->setPalette(pal);
        if (QFont *f = m_skin->get_font(37))
            view->setFont(*f);
    }

    QWidget *makeTree()
    {
        // Two groups of two devices with two cameras each make 14 rows. Names repeat between
        // groups: "Camera 2-1" is the first camera of NVR 2 in both.
        const char *const groups[] = {"Head office", "Warehouse"};
        for (const char *g : groups) {
            auto *group = new QStandardItem(QString::fromLatin1(g));
            for (int d = 1; d <= 2; ++d) {
                auto *device = new QStandardItem(QStringLiteral("NVR %1").arg(d));
                for (int c = 1; c <= 2; ++c)
                    device->appendRow(
                        new QStandardItem(QStringLiteral("Camera %1-%2").arg(d).arg(c)));
                group->appendRow(device);
            }
            m_treeModel.appendRow(group);
        }
        auto *tree = new UI::QVkTreeView;
        skinView(tree);
        tree->setModel(&m_treeModel);
        // Works on the rows present now, so the model is filled and set first.
        tree->expandAll();
        tree->setIndentation(14);
        tree->setFixedSize(240, 330);
        // The inner index is "Head office" and the outer one its first child, so the current row
        // is "NVR 1".
        tree->setCurrentIndex(m_treeModel.index(0, 0, m_treeModel.index(0, 0)));
        return tree;
    }

    QWidget *makeTable()
    {
        m_tableModel.setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Device"),
                                                QStringLiteral("Event")});
        // The row loop below runs to a fixed 7, so this list must keep at least seven entries. Row
        // 2 becomes "08:12:12", "Camera 3", "Alarm in 1".
        const char *const events[] = {"Motion", "Video loss", "Alarm in 1", "Motion", "Tamper",
                                      "Motion", "Disk full"};
        for (int r = 0; r < 7; ++r)
            m_tableModel.appendRow({new QStandardItem(QStringLiteral("08:%1:12").arg(10 + r)),
                                    new QStandardItem(QStringLiteral("Camera %1").arg(r + 1)),
                                    new QStandardItem(QString::fromLatin1(events[r]))});
        auto *table = new UI::QVkTableView;
        skinView(table);
        auto *header = new UI::QVkTableViewHeader(Qt::Horizontal, table);
        header->setFillColor(define(9));
        header->setSectionLine(true, define(16), 1);
        header->setViewportTextColor(define(8));
        header->setTextIndent(0);
        if (QFont *f = m_skin->get_font(37))
            header->setFont(*f);
        table->setHorizontalHeader(header);
        table->verticalHeader()->hide();
        table->setModel(&m_tableModel);
        // Widths belong to the header's sections, which exist only once the header is installed
        // and the model set. They add up to 360, just inside the fixed width of 362, with the row
        // header hidden.
        table->setColumnWidth(0, 100);
        table->setColumnWidth(1, 130);
        table->setColumnWidth(2, 130);
        table->setFixedSize(362, 330);
        table->selectRow(2);
        table->setFocusPolicy(Qt::NoFocus);
        return table;
    }

    QWidget *makeChecks()
    {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // Gives one box in each state: "Audio" unchecked, then "Record" checked.
        for (bool on : {false, true}) {
            auto *check = new UI::QColorCheckBox(box, &m_holder);
            check->setTextColors(define(15), define(15), define(15), define(16), define(15));
            check->setText(on ? QStringLiteral("Record") : QStringLiteral("Audio"));
            check->setChecked(on);
            check->setFixedSize(100, 24);
            layout->addWidget(check);
        }
        return box;
    }

    QWidget *makeCombo()
    {
        // Kept in a member because openPopups() and picture() need it again; the grid supplies the
        // parent.
        m_combo = new UI::QColorComboBox(nullptr, &m_holder);
        m_combo->setColors(define(11), define(3), define(11), define(2), define(12), define(11));
        m_combo->setListColors(define(15), define(15), define(15), define(0), define(7));
        if (QFont *f = m_skin->get_font(37))
            m_combo->setFont(*f);
        for (int k = 1; k <= 9; ++k)
            m_combo->addItem(QStringLiteral("Channel %1").arg(k));
        // Indexes start at 0, so the closed box shows "Channel 3".
        m_combo->setCurrentIndex(2);
        m_combo->setFixedSize(200, 28);
        return m_combo;
    }

    void makeMenus()
    {
        m_menu = std::make_unique<QVkMenu>();
        m_menu->addAction(QStringLiteral("Live view"));
        m_menu->addAction(QStringLiteral("Playback"));
        QAction *checked = m_menu->addAction(QStringLiteral("Show OSD"));
        checked->setCheckable(true);
        checked->setChecked(true);
        m_menu->addSeparator();
        // The tab moves the rest of the text into the shortcut column; no key is bound to the
        // action.
        m_menu->addAction(QStringLiteral("Export\tCtrl+E"));
        m_sub = m_menu->addMenu(QStringLiteral("Layout"));
        for (const char *text : {"1 x 1", "2 x 2", "3 x 3", "4 x 4"})
            m_sub->addAction(QString::fromLatin1(text));
        QAction *disabled = m_menu->addAction(QStringLiteral("Talk"));
        disabled->setEnabled(false);
        // The menu is sized only after its last entry is added, so that the row position read
        // below matches what is shown later.
        m_menu->adjustSize();
        m_menu->setActiveAction(m_sub->menuAction());
        m_subTop = m_menu->actionGeometry(m_sub->menuAction()).top();

        // Without a parent, the unique_ptr is the only owner. Its own sub-menu is never opened by
        // openPopups(), so only the entry leading to it appears.
        m_context = std::make_unique<QVkContextMenu>(nullptr, &m_holder);
        m_context->addAction(QStringLiteral("Add device"));
        m_context->addAction(QStringLiteral("Modify\tF2"));
        m_context->addSeparator();
        m_context->addMenu(QStringLiteral("Move to group"))
            ->addAction(QStringLiteral("Head office"));
        m_context->addAction(QStringLiteral("Delete\tDel"));
    }

    CSkinEntry *m_skin;
    UI::CSkinHolder m_holder;
    QGridLayout *m_grid;
    // Initialised before the constructor body runs, which is what lets skinView() use it there.
    std::unique_ptr<QFlatStyle> m_flat{new QFlatStyle(QFlatStyle::baseFor(nullptr))};
    UI::QVkTreeItemModel m_treeModel;
    UI::QVkTableViewItemModel m_tableModel;
    UI::QColorComboBox *m_combo = nullptr;
    std::unique_ptr<QVkMenu> m_menu;
    QVkMenu *m_sub = nullptr;
    // Top of the Layout entry in m_menu's own coordinates, set by makeMenus() and mapped to the
    // screen by openPopups().
    int m_subTop = 0;
    std::unique_ptr<QVkContextMenu> m_context;
};

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(
        argc, argv, "gallery_widgets_views",
        [](CSkinEntry *skin) { return std::make_unique<Gallery>(skin); },
        [](QWidget *shown) {
            // The cast relies on the widget passed in being the one the first lambda made.
            auto *g = static_cast<Gallery *>(shown);
            g->openPopups();
            // Lets the newly opened pop-ups handle their pending show and layout events before
            // they are grabbed.
            QApplication::processEvents();
            return g->picture();
        });
}
