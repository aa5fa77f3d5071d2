// The preference dialog with the real skin, once per page, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <shell/preferencedialog.h>

#include <QLabel>
#include <QThread>

// One dialog serves for all pages: it stays shown while the loop switches page, lets it repaint
// and grabs it, and is hidden only after the last one.
int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_preference", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        // The sample paths are stored before the dialog is constructed, so that it can pick them
        // up.
        hub->m_preference.snapshot_path = QStringLiteral("/home/operator/Pictures");
        hub->m_preference.video_path = QStringLiteral("/home/operator/Videos");
        hub->m_preference.record_path = QStringLiteral("/home/operator/Videos/emergency");
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        UI::QPreferenceDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        gallery::showWhole(&dialog);
        for (int page = 0; page < UI::QPreferenceDialog::PageCount; ++page) {
            dialog.slotMapper(page);
            // Five rounds of events let the page switch take effect before the grab.
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            auto *image = new QLabel;
            image->setPixmap(dialog.grab());
            // Four pictures to a row: page 5 lands in row 1, column 1.
            layout->addWidget(image, page / 4, page % 4, Qt::AlignLeft | Qt::AlignTop);
        }
        dialog.hide();
        return gallery;
    });
}
