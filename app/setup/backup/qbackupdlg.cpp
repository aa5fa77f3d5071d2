/*
 * Copies the configuration database out of the work folder and stages a replacement in it. The tab
 * sets two instances of one page class side by side, and the import flag given at construction
 * decides which texts a page shows and which copy its button starts. An export reads the live
 * database file; an import leaves that file alone, puts the chosen one beside it under a second
 * name and asks for a restart. Confirming that request ends the process at once.
 */
#include "qbackupdlg.h"

#include "backuplog.h"

#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>

#include <config/clientinfo.h>
#include <config/globalconfig.h>
#include <os/osfolders.h>
#include <os/osprocess.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/kitstates.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/textcolorbutton.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSharedMemory>
#include <QStandardPaths>

namespace {

const QString kDatabase = QStringLiteral("configDatabase.db3");
// Lies in the same folder as the live database, so both names are joined to workFolder().
const QString kStaged = QStringLiteral("configDatabase.db3.backup");
const QString kFilter = QStringLiteral("Backup file(*.db3)");

// An invalid colour leaves the label's palette as it is, and a skin without the body font leaves
// its default font. The parent owns the label.
QLabel *textLabel(const QString &text, GUI_SKIN::CSkinEntry *skin, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps a translated text that happens to contain markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    if (QFont *font = skin->get_font(GUI_SKIN::kFontBody))
        label->setFont(*font);
    if (colour.isValid())
        UI::setRoleBrush(label, QPalette::WindowText, QBrush(colour));
    return label;
}

// A colour the skin lacks comes back as an invalid QColor, which textLabel() reads as "keep the
// default".
QColor textColour(GUI_SKIN::CSkinEntry *skin, int id)
{
    const QColor *c = skin->get_skin_text_color(quint16(id));
    return c ? *c : QColor();
}

} // namespace

// Without a skin the page stays empty: the button and label pointers remain null and no layout is
// set, so users of the accessors must allow for null.
QBackupWidgetDlg::QBackupWidgetDlg(QWidget *parent, Qt::WindowFlags flags, bool import)
    : QDialog(parent, flags), m_import(import)
{
    GUI_SKIN::CSkinEntry *skin = SetupContext::instance()->skin;
    if (!skin)
        return;
    // This replaces all the flags, the dialog's window type included. With no window bit left the
    // page is an ordinary child widget, which lets the tab's layout embed it instead of it opening
    // as a separate window.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_DeleteOnClose, true);

    auto *button = new UI::QTextColorButton(this, 0, import ? tr("Import") : tr("Export"));
    button->setText(import ? tr("Import") : tr("Export"));
    setupui::styleTextButton(button, skin, GUI_SKIN::kTextButtonBackup, true);
    if (QFont *font = skin->get_font(GUI_SKIN::kFontBackupButton))
        button->setFont(*font);
    m_button = button;
    connect(button, &QAbstractButton::clicked, this, &QBackupWidgetDlg::slotClickedMenuButton);

    auto *picture = new UI::PixmapWidget(this);
    if (GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(import ? GUI_SKIN::kPixmapBackupImport
                                                               : GUI_SKIN::kPixmapBackupExport)) {
        // An image entry may come without a pixmap; the picture then gets no fixed size and shows
        // no image.
        if (image->pixmap) {
            picture->setStatePixmap(image->pixmap, 0);
            picture->setFixedSize(image->pixmap->size());
        }
    }
    if (const QColor *c = skin->get_define_color(GUI_SKIN::kColorPanel))
        picture->setBackgroundColor(*c);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->setAlignment(Qt::AlignCenter);
    // This stretch and the one added last share the spare height equally, which keeps the column
    // vertically centred although the import page has one line more.
    box->addStretch(1);
    box->addWidget(picture, 0, Qt::AlignHCenter);
    box->addSpacing(10);
    box->addWidget(button, 0, Qt::AlignHCenter);
    box->addSpacing(42);
    if (import) {
        m_description = textLabel(tr("Device, User, Backup all the settings associated with the event."), skin,
                                  textColour(skin, GUI_SKIN::kTextEditNormal), this);
        box->addWidget(m_description, 0, Qt::AlignHCenter);
        box->addSpacing(8);
        m_warning = textLabel(tr("All previous settings registered will be deleted."), skin, QColor(255, 97, 66),
                              this);
        box->addWidget(m_warning, 0, Qt::AlignHCenter);
    } else {
        m_description = textLabel(tr("Device, User, Backup all settings associated with the event."), skin,
                                  textColour(skin, GUI_SKIN::kTextFieldCaption), this);
        box->addWidget(m_description, 0, Qt::AlignHCenter);
    }
    box->addStretch(1);
    m_busy = false;
}

// Tries three sources in turn: the directory set in the configuration, the one the configuration
// derives from the local application data folder, and, with no configuration object at all, a path
// built here from the default client information. Export and import both call this, so they agree
// on the folder.
QString QBackupWidgetDlg::workFolder() const
{
    const QGlobalConfig *config = SetupContext::instance()->config;
    if (config && !config->getWorkDirectory().isEmpty())
        return config->getWorkDirectory();
    const QString local = os::SpecialFolderPath(os::FolderLocalAppData);
    if (config)
        return config->workDirectoryUnder(local);
    return local + QLatin1Char('/') + CLIENT_INFO_STRUCT().product_name + QStringLiteral("/MonitoringService");
}

// A failed mkpath() is not reported; the path is returned either way and serves only as the file
// dialog's starting point.
QString QBackupWidgetDlg::startFolder() const
{
    const QGlobalConfig *config = SetupContext::instance()->config;
    const QString name = config ? config->getClientInfo()->app_name : CLIENT_INFO_STRUCT().app_name;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + name;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

void QBackupWidgetDlg::slotClickedMenuButton()
{
    if (m_import)
        importDatabase();
    else
        exportDatabase();
}

// Cancelling the file dialog gives an empty name and ends the export without a message.
void QBackupWidgetDlg::exportDatabase()
{
    const QString target =
        ORVALITEV2::seams::saveFileName(this, tr("Export Setup Infomation"), startFolder(), kFilter);
    if (target.isEmpty())
        return;
    // Emitted before the source is read, so slots connected directly on this thread have finished
    // by the time the copy starts. Moving it below the copy would export the file as it was before
    // they ran.
    if (QGlobalConfig *config = SetupContext::instance()->config)
        emit config->signalUpdateConfigDatabase();
    const QString source = QStringLiteral("%1/%2").arg(workFolder(), kDatabase);
    // The save dialog has asked whether to replace the target.
    bool copied = false;
    // Choosing the live database as its own target must be refused here, because the removal below
    // would delete it before it could be copied.
    if (QFileInfo(source).isFile() && source != QFileInfo(target).absoluteFilePath()) {
        // QFile::copy() never overwrites, so an existing target has to go first.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        // The copy holds the stored passwords.
        copied = QFile::copy(source, target)
            && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // A missing source, a target equal to the source, a failed copy and a failed change of rights
    // all end here with the same message.
    if (!copied) {
        qCDebug(lcSetupBackup) << "Failed DB File Copy";
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(), tr("Export failure."),
                                      QColorMessageBox::Done);
    }
}

// The live database is not touched here. QFile::copy() refuses an existing destination, so while
// one staged file waits for a restart, a second import reports failure.
void QBackupWidgetDlg::importDatabase()
{
    const QString chosen =
        ORVALITEV2::seams::openFileName(nullptr, tr("Import Setup Infomation"), startFolder(), kFilter);
    if (chosen.isEmpty())
        return;
    const QString staged = QStringLiteral("%1/%2").arg(workFolder(), kStaged);
    // The start-up swap takes nothing else; a refused file would stay
    // staged and block every later import.
    // The staged file holds passwords: others may not read it, whatever
    // rights the chosen file had.
    bool copied = QGlobalConfig::isConfigDatabaseFile(chosen) && QFile::copy(chosen, staged);
    // If the rights cannot be narrowed, the staged copy is taken away again, so that neither the
    // next start nor a later import finds it.
    if (copied && !QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QFile::remove(staged);
        copied = false;
    }
    if (!copied) {
        qCDebug(lcSetupBackup) << "Failed DB File Copy";
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(), tr("Import failure."),
                                      QColorMessageBox::Done);
        return;
    }
    GUI_SKIN::CSkinEntry *skin = SetupContext::instance()->skin;
    // Built only after staging has succeeded, since restarting is what brings the imported
    // settings into use.
    QColorMessageBox box(1, QString(), tr("Please restart a program."), QColorMessageBox::Done, this, skin);
    ORVALITEV2::seams::runModal(&box);
    // Closing the box in another way keeps the program running with its present settings; the
    // staged file stays in place for the next start.
    if (box.clickedId() == QColorMessageBox::IdDone)
        endProcess();
}

void QBackupWidgetDlg::endProcess()
{
    // Only segments that are direct children of the application object are found, so the
    // single-instance segment must be parented there. They are detached by hand because the
    // application object is not destroyed on this path and would not release its children.
    if (QCoreApplication *app = QCoreApplication::instance())
        for (QSharedMemory *segment : app->findChildren<QSharedMemory *>(QString(), Qt::FindDirectChildrenOnly))
            if (segment->isAttached())
                segment->detach();
    os::TerminateCurrentProcess(0);
}

// Both pages are children of the tab, which therefore owns them; the layout only arranges them,
// export on the left in a left-to-right layout.
QBackupDlg::QBackupDlg(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags)
{
    m_export = new QBackupWidgetDlg(this, Qt::WindowFlags(), false);
    m_importPage = new QBackupWidgetDlg(this, Qt::WindowFlags(), true);
    // The pages share what the tab has; their texts set no minimum on the
    // setup window, which must still fit a small screen when maximised.
    for (QBackupWidgetDlg *page : {m_export, m_importPage})
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(120, 140, 120, 100);
    box->setSpacing(0);
    box->addWidget(m_export);
    box->addWidget(m_importPage);
}

// Asks the import page alone; an export has no part in the answer.
bool QBackupDlg::isBusy() const
{
    return m_importPage && m_importPage->isBusy();
}

// Does not call the base class's handler: paintTab() does the drawing.
void QBackupDlg::paintEvent(QPaintEvent *)
{
    paintTab();
}
