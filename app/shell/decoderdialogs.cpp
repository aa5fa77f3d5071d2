/*
 * Runs two dialogs for a decoder: one offers a start channel for a list of devices, the other
 * picks a file from the device's storage. In the file dialog, a click on a left-hand entry goes
 * through the signal mapper to the page of the same index, which sends an "ls" command to the
 * device's session and fills its tree. Opening a folder lists that folder the same way. OK joins
 * the selected names into a path, which is accepted when it ends in a file and its names pass
 * isUsableName.
 */
#include "decoderdialogs.h"

#include <config/globalconfig.h>
#include <devices/deviceinfo.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/vkdecfiletreeview.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/vklabel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalMapper>
#include <QStackedWidget>
#include <QStandardItem>

// ---- channel assignment

DecoderChannelAssignDlg::DecoderChannelAssignDlg(int channelCount, QWidget *parent)
    : QStandardDialog(parent, tr("Channel Assign"), Dismissal::Reject), m_channelCount(qMax(0, channelCount))
{
    assemble();
    // Labels count from 1 and the stored numbers from 0: four channels give "Ch 1" to "Ch 4" with
    // 0 to 3.
    for (int k = 0; k < m_channelCount; ++k)
        m_channels->addItem(QIvoraComboboxItem::Text, tr("Ch %1").arg(k + 1), k, k);
    if (m_channelCount > 0)
        m_channels->setCurrentIndex(0);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

DecoderChannelAssignDlg::~DecoderChannelAssignDlg() = default;

void DecoderChannelAssignDlg::initBody()
{
    // A widget holds one layout at a time, so the old one is deleted before the row can be
    // installed.
    delete m_bodyLayout;
    m_bodyLayout = nullptr;
    auto *row = new QHBoxLayout(m_bodyWidget);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(0);
    m_channels = createComboBox(0, 0, this);
    m_channels->setFixedSize(220, 28);
    row->addWidget(m_channels);
}

void DecoderChannelAssignDlg::setDeviceList(const QList<TySpDeviceInfo> &devices)
{
    m_devices.clear();
    auto take = [this](const TySpDeviceInfo &device) {
        if (device && !m_devices.contains(device))
            m_devices << device;
    };
    for (const TySpDeviceInfo &device : devices) {
        if (!device)
            continue;
        // A recorder is replaced by its children: one holding A and B, followed by B on its own,
        // gives A, B.
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            for (const TySpDeviceInfo &channel : device->GetChildren())
                take(channel);
        } else {
            take(device);
        }
    }
}

QList<TySpDeviceInfo> DecoderChannelAssignDlg::getDeviceList() const
{
    // Devices beyond the channel count are cut off: six devices on four channels give the first
    // four. The constructor's clamp to 0 matters here, since a length of -1 would return the whole
    // list.
    return m_devices.mid(0, m_channelCount);
}

int DecoderChannelAssignDlg::getStartChannel() const
{
    QIvoraComboboxItem *chosen = m_channels->currentItemData();
    if (!chosen || !chosen->userData.isValid())
        return 1;
    return chosen->userData.toInt();
}

namespace UI {

// ---- one storage page

QDECLoadPage::QDECLoadPage(const QString &root, TySpDeviceInfo device, QWidget *parent)
    : PixmapWidget(parent, QString()), m_root(root), m_device(std::move(device)),
      m_layout(new QVBoxLayout(this)), m_tree(new VkDECFileTreeView(this, QGlobalConfig::instance()->getSkin()))
{
    m_layout->setContentsMargins(0, 10, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_tree);
    connect(m_tree, &VkDECFileTreeView::sigSubSearch, this, &QDECLoadPage::sltSubSearch);
}

QDECLoadPage::~QDECLoadPage() = default;

bool QDECLoadPage::isUsableName(const QString &name)
{
    // Names become parts of a path inside a tab-separated command. Dot names and separators would
    // change which folder is meant, and a control character such as a tab could split the command.
    // "clip 1.mp4" passes and "a/b" doesn't.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

DEC_FILE_ENTRIES QDECLoadPage::list(const QByteArray &command) const
{
    DEC_FILE_ENTRIES entries;
    // The session is looked up on each call rather than kept. With no device or session the result
    // is empty, the same as for an empty folder.
    CPDIManage *session = m_device ? CPDIManageRegistry::Instance()->Find(m_device->GetManageID()) : nullptr;
    if (session)
        session->GetPath(command, entries);
    return entries;
}

void QDECLoadPage::searchRoot()
{
    const DEC_FILE_ENTRIES entries = list(QStringLiteral("ls\t%1/").arg(m_root).toUtf8());
    m_tree->clear();
    for (const DEC_FILE_ENTRY &entry : entries)
        m_tree->addFileItem(m_tree->model()->invisibleRootItem(), entry);
}

void QDECLoadPage::sltSubSearch(const QList<QStandardItem *> &lstParent)
{
    if (lstParent.isEmpty() || !lstParent.last())
        return;
    QString command = QStringLiteral("ls\t%1/").arg(m_root);
    bool usable = true;
    // The list ends with the folder being opened: with root R, "day1" and "cam2" give
    // "R/day1/cam2/". One bad name makes the whole path unusable.
    for (QStandardItem *item : lstParent) {
        usable = usable && item && isUsableName(item->text());
        if (usable)
            command += item->text() + QLatin1Char('/');
    }
    QStandardItem *folder = lstParent.last();
    // Old children go first, so opening a folder again doesn't double them, and a refused folder
    // loses its earlier rows too.
    m_tree->removeChildren(folder);
    // A folder whose name could change what the command lists stays empty.
    if (!usable)
        return;
    for (const DEC_FILE_ENTRY &entry : list(command.toUtf8()))
        m_tree->addFileItem(folder, entry);
}

QList<DEC_FILE_ENTRY> QDECLoadPage::getSelectPath() const
{
    return m_tree->getSelectPath();
}

// ---- the dialog

QDECLoadFileDialog::QDECLoadFileDialog(TySpDeviceInfo device, QWidget *parent)
    : QStandardDialog(parent, tr("Load File"), Dismissal::Reject), m_device(std::move(device))
{
    assemble();
    m_entries.value(0)->setSelect(true);
    // The second page isn't listed until its entry is clicked.
    page(0)->searchRoot();
    setFixedSize(586, 560);
}

QDECLoadFileDialog::~QDECLoadFileDialog() = default;

void QDECLoadFileDialog::initBody()
{
    delete m_bodyLayout;
    m_bodyLayout = nullptr;
    m_bodyRow = new QHBoxLayout(m_bodyWidget);
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->setSpacing(0);

    m_leftPanel = new PixmapWidget(m_bodyWidget, QString());
    if (QColor *c = m_skinObject ? m_skinObject->get_define_color(GUI_SKIN::kColorGround) : nullptr)
        m_leftPanel->setBackgroundColor(*c);
    m_leftPanel->setFixedWidth(200);
    m_leftPanel->setImageMargins(1, 0, 0, 0);
    m_leftPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(m_leftPanel);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    m_mapper = new QSignalMapper(this);
    const QString names[] = {tr("SD Card"), tr("USB")};
    // The loop index is the mapper's number, the key in m_entries and the page's place in m_pages,
    // so a new entry needs its page added in the same position.
    for (int i = 0; i < 2; ++i) {
        auto *entry = new QVkLabel(names[i], m_leftPanel);
        entry->setTextColors(QColor(248, 248, 248));
        if (QFont *f = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSmall) : nullptr)
            entry->setFont(*f);
        entry->setFixedHeight(40);
        entry->setFillBackground(true);
        entry->setBackgroundColors(Qt::transparent, Qt::transparent, QColor(6, 65, 114), Qt::transparent);
        entry->setContentsMargins(20, 0, 20, 0);
        // The slot is overloaded; the form without arguments finds the label through the signal's
        // sender.
        connect(entry, &QVkLabel::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(entry, i);
        m_entries.insert(i, entry);
        column->addWidget(entry);
    }
    column->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(m_mapper, &QSignalMapper::mappedInt, this, &QDECLoadFileDialog::slotMapper);

    m_pages = new QStackedWidget(m_bodyWidget);
    m_pages->addWidget(new QDECLoadMMC(m_device, this));
    m_pages->addWidget(new QDECLoadUSB(m_device, this));
    m_pages->setCurrentIndex(0);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_bodyRow->addWidget(m_leftPanel);
    m_bodyRow->addWidget(m_pages);
}

void QDECLoadFileDialog::initButtons()
{
    // removeItem doesn't free the spacer, and deleting it first would leave the layout with a
    // dangling pointer. The new spacer expands and pushes both buttons to the right.
    m_buttonLayout->removeItem(m_buttonSpacer);
    delete m_buttonSpacer;
    m_buttonSpacer = new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonLayout->addItem(m_buttonSpacer);
    m_okButton = makeButton(tr("OK"), GUI_SKIN::kButtonPopup, 134, 34, m_buttonRow);
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addSpacing(8);
    m_cancelButton = makeButton(tr("Cancel"), GUI_SKIN::kButtonPopup, 134, 34, m_buttonRow);
    m_buttonLayout->addWidget(m_cancelButton);
}

QDECLoadPage *QDECLoadFileDialog::page(int index) const
{
    // An index outside the stack gives null, which slotMapper and slotClickedBtnOk test.
    return qobject_cast<QDECLoadPage *>(m_pages->widget(index));
}

int QDECLoadFileDialog::currentPageIndex() const { return m_pages->currentIndex(); }

void QDECLoadFileDialog::slotMapper(int nIndex)
{
    if (!page(nIndex))
        return;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        it.value()->setSelect(it.key() == nIndex);
    m_pages->setCurrentIndex(nIndex);
    page(nIndex)->searchRoot();
}

void QDECLoadFileDialog::slotClickedBtnOk()
{
    // Cleared first, so a failed attempt doesn't leave an earlier choice behind.
    m_filePath.clear();
    QDECLoadPage *current = page(m_pages->currentIndex());
    const QList<DEC_FILE_ENTRY> path = current ? current->getSelectPath() : QList<DEC_FILE_ENTRY>();
    // The empty test comes first because last() needs an element. Folders may come before the file
    // but not in its place.
    bool usable = !path.isEmpty() && !path.last().directory;
    for (const DEC_FILE_ENTRY &entry : path)
        usable = usable && QDECLoadPage::isUsableName(entry.name);
    if (usable) {
        // The page can't be null here, since a usable path comes from one. Root R with "day1" and
        // "clip.mp4" gives "R/day1/clip.mp4".
        QString chosen = current->root();
        for (const DEC_FILE_ENTRY &entry : path)
            chosen += QLatin1Char('/') + entry.name;
        m_filePath = chosen;
        accept();
        return;
    }
    // The dialog stays open after the box, so another file can be picked.
    QColorMessageBox box(1, QString(), tr("Please select a file."), QColorMessageBox::Done, this, m_skinObject);
    box.exec();
}

} // namespace UI
