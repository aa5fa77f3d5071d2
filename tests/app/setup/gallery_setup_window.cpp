// The setup window with its four tabs, and a tab dialog with three page
// buttons, drawn with the real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/framework/qmenudialog.h>
#include <setup/framework/qtabdialog.h>
#include <setup/framework/setupcontext.h>
#include <setup/ovsetupdlg.h>
#include <widgets/ovcontainer.h>

#include <QPainter>

namespace {

// Draws two windows into one grid widget, stacked in a single column, and returns it to
// gallery::run. The skin goes into the global config and the container before the windows are
// made. The small dialog classes paint themselves plainly, so that the picture shows how the tab
// dialog places its strip and page.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// A page that shows where it sits.
class FramedPage : public QMenuDialog
{
public:
    FramedPage(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags) {}

protected:
    // The rectangle is one pixel smaller each way because drawRect with a thin pen draws its right
    // and bottom edges just outside the given size: for a width of 100 the edge would fall at x =
    // 100, past the last column, 99.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), backgroundColor());
        painter.setPen(borderPen());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class EditorDialog : public QTabDialog
{
public:
    EditorDialog()
    {
        addPage<FramedPage>(QStringLiteral("Name"));
        addPage<FramedPage>(QStringLiteral("Authority"));
        addPage<FramedPage>(QStringLiteral("Device"));
        // The button is chosen after the pages are added, since it has to exist first. Button 2 is
        // the second page, "Authority".
        menuStrip()->slotClickedMenuButton(2);
        resize(700, 560);
    }

protected:
    // Fills the background only; the frame in the picture comes from the page.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), backgroundColor());
    }
};

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_window", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        static GalleryContainer container;
        container.setSkin(skin);
        // A config object apart from the global instance, handed to the window by address and
        // static so that it outlives it.
        static QGlobalConfig copy;

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        {
            OvSetupDlg window(nullptr, Qt::WindowFlags(), &container, &copy);
            gallery::add(layout, 0, 0, QStringLiteral("Setup: four tabs, Save and Close"), gallery::shot(&window));
        }
        {
            EditorDialog editor;
            editor.setBackgroundColor(*skin->get_define_color(9));
            gallery::add(layout, 1, 0, QStringLiteral("A tab dialog with three page buttons, the second chosen"),
                         gallery::shot(&editor));
        }
        return w;
    });
}
