/*
 * Lets the user enter a new map with its picture, or a new map group, and hands the finished
 * record out through a signal. For a map, the file button and the drop area both lead to
 * setImagePath(), which checks the picture, previews it and writes its path to the field. OK reads
 * the fields back, checks the file again, loads its bytes and fills the record. Both dialogs emit
 * the record before done(1), so a directly connected receiver has it before the dialog ends, while
 * closing or cancelling ends with 0.
 */
#include "addmapdialog.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Looks a colour up in the skin and uses the fallback when there is no skin or it lacks that
// colour, so the dialogs can also be built without a skin.
QColor defined(GUI_SKIN::CSkinEntry *skin, int id, const QColor &fallback)
{
    const QColor *c = skin ? skin->get_define_color(quint16(id)) : nullptr;
    return c ? *c : fallback;
}

QIvoraLabel *formLabel(const QString &text, QWidget *parent, GUI_SKIN::CSkinEntry *skin)
{
    auto *label = new QIvoraLabel(text, parent, 1);
    label->setTextColor(defined(skin, GUI_SKIN::kColorText, Qt::white));
    // The label keeps its own font when the skin has none for this id.
    if (skin && skin->get_font(GUI_SKIN::kFontSetupCell))
        label->setTextFont(skin->get_font(GUI_SKIN::kFontSetupCell));
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    return label;
}

void refuse(QWidget *dialog, const QString &text)
{
    ORVALITEV2::seams::messageBox(dialog, 2, QString(), text, 2);
}

// The picture is stored in the configuration database and decoded whole for
// every view of the map: a bigger one is refused before it is decoded.
constexpr qint64 kMaxMapFileBytes = 64 * 1024 * 1024;
// At this limit a picture decoded at 4 bytes a pixel takes 16384 * 16384 * 4 bytes, which is 1
// GiB; the file size alone says little about that.
constexpr int kMaxMapSide = 16384;

// Why the picture cannot be a map, empty when it can. Reads only the header.
QString mapPictureProblem(const QString &path)
{
    // A file of exactly 64 MiB, 67108864 bytes, is still accepted.
    if (QFileInfo(path).size() > kMaxMapFileBytes)
        return AddMapDialog::tr("The map image is larger than 64 MiB.");
    // size() takes the dimensions from the header without decoding the pixels. Either side alone
    // can exceed the limit: 20000 x 10 is refused too.
    const QSize size = QImageReader(path).size();
    if (size.width() > kMaxMapSide || size.height() > kMaxMapSide)
        return AddMapDialog::tr("The map image is larger than 16384 x 16384 pixels.");
    return QString();
}

// A 28-pixel row without margins or spacing.
QHBoxLayout *formRow(QVBoxLayout *column, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(28);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    column->addWidget(row);
    return layout;
}

// A text field of the dialogs: 28 pixels high, minWidth wide at least.
QIvoraLineEdit *formEdit(QWidget *parent, int minWidth)
{
    QIvoraLineEdit *edit = createLineEdit(4, QString(), parent);
    edit->setFixedHeight(28);
    edit->setMinimumWidth(minWidth);
    return edit;
}

} // namespace

// ---- drop area

ImageDropWidget::ImageDropWidget(QWidget *parent) : UI::PixmapWidget(parent)
{
    // Qt delivers no drag or drop events to a widget that does not accept drops.
    setAcceptDrops(true);
    setMouseTracking(true);
}

// Turns the dropped URLs into paths with forward slashes, in their given order. A URL that is not
// a local file yields an empty string, and data without URLs an empty list.
QStringList ImageDropWidget::localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        paths << url.toLocalFile().replace(QLatin1Char('\\'), QLatin1Char('/'));
    return paths;
}

// Enter and move accept whatever is dragged, since Qt sends the drop only after an accepted drag;
// dropEvent() then ignores data without URLs.
void ImageDropWidget::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }
void ImageDropWidget::dragMoveEvent(QDragMoveEvent *event) { event->acceptProposedAction(); }
void ImageDropWidget::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

void ImageDropWidget::dropEvent(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return;
    const QStringList paths = localPaths(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit sigImageDrop(paths);
}

void ImageDropWidget::setPicture(const QPixmap &picture)
{
    // Kept as a member first because setStatePixmap() gets a pointer: the member lives as long as
    // the widget, the caller's picture may not. A null picture takes the preview away.
    m_picture = picture;
    setStatePixmap(m_picture.isNull() ? nullptr : &m_picture, 1);
    update();
}

// ---- "Add Map"

AddMapDialog::AddMapDialog(const tySpMap &, QWidget *parent)
    : UI::QStandardDialog(parent, tr("Add Map"), Dismissal::Reject)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Called here and not in a base constructor, where the virtual initBody() would not yet reach
    // this class.
    assemble();
}

void AddMapDialog::initBody()
{
    auto *body = new QWidget(m_bodyWidget);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    m_bodyLayout->addWidget(body, 0, 0);

    QHBoxLayout *first = formRow(column, body);
    first->addWidget(formLabel(tr("Map Group :"), body, m_skinObject));
    first->addSpacing(8);
    m_groupCombo = createComboBox(0, 0, body);
    if (m_groupCombo) {
        m_groupCombo->setFixedSize(220, 28);
        // The "None" entry carries an empty key, which slotClickedBtnOk() takes as no group.
        m_groupCombo->addItem(QIvoraComboboxItem::Text, tr("None"), QString());
        m_groupCombo->setCurrentIndex(0);
        first->addWidget(m_groupCombo);
    }
    first->addSpacing(16);
    first->addWidget(formLabel(tr("Name :"), body, m_skinObject));
    first->addSpacing(8);
    m_nameEdit = formEdit(body, 236);
    first->addWidget(m_nameEdit);
    column->addSpacing(6);

    QHBoxLayout *second = formRow(column, body);
    second->addWidget(formLabel(tr("Image :"), body, m_skinObject));
    second->addSpacing(8);
    m_pathEdit = formEdit(body, 236);
    second->addWidget(m_pathEdit);
    second->addSpacing(6);
    m_imageButton = createButton(6, 28, 28, QString(), 123, kImageButton, body);
    if (m_imageButton) {
        second->addWidget(m_imageButton);
        // Queued, so the modal file dialog opens from the event loop after the button has finished
        // handling its click.
        connect(m_imageButton, &QAbstractButton::clicked, this, &AddMapDialog::slotClickedBtnImage,
                Qt::QueuedConnection);
    }

    auto *separator = new QWidget(body);
    separator->setFixedHeight(18);
    auto *line = new QVBoxLayout(separator);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(createHLine(defined(m_skinObject, GUI_SKIN::kColorDeepVeil, Qt::gray), 1));
    column->addWidget(separator);

    m_dropArea = new ImageDropWidget(body);
    m_dropArea->setBackgroundColor(defined(m_skinObject, GUI_SKIN::kColorDeep, Qt::black));
    m_dropArea->setFixedHeight(342);
    auto *hint = new QHBoxLayout(m_dropArea);
    hint->addStretch(1);
    m_hintIcon = createButton(6, 24, 24, QString(), 48, kImageIcon, m_dropArea);
    if (m_hintIcon) {
        hint->addWidget(m_hintIcon);
        connect(m_hintIcon, &QAbstractButton::clicked, this, &AddMapDialog::slotClickedBtnImage,
                Qt::QueuedConnection);
    }
    hint->addSpacing(8);
    m_hintLabel = new QIvoraLabel(tr("Drag & Drop Image"), m_dropArea, 1);
    m_hintLabel->setTextColor(defined(m_skinObject, GUI_SKIN::kColorBright, Qt::white));
    if (m_skinObject && m_skinObject->get_font(GUI_SKIN::kFontMapHint))
        m_hintLabel->setTextFont(m_skinObject->get_font(GUI_SKIN::kFontMapHint));
    m_hintLabel->setMinimumWidth(68);
    hint->addWidget(m_hintLabel);
    hint->addStretch(1);
    column->addWidget(m_dropArea);
    // Queued, so the drop event is finished before the picture is loaded or a message box about it
    // opens.
    connect(m_dropArea, &ImageDropWidget::sigImageDrop, this, &AddMapDialog::sltImageDrop,
            Qt::QueuedConnection);
}

// Refills the list and selects the group with the given key. An empty or unknown key selects
// "None" at row 0; if a key occurs twice, the later row wins.
void AddMapDialog::setMapGroups(const QList<tySpMapGroup> &groups, const QString &selectedKey)
{
    if (!m_groupCombo)
        return;
    m_groupCombo->clear();
    m_groupCombo->addItem(QIvoraComboboxItem::Text, tr("None"), QString());
    int selected = 0;
    int row = 0;
    for (const tySpMapGroup &g : groups) {
        if (!g)
            continue;
        m_groupCombo->addItem(QIvoraComboboxItem::Text, g->_name, g->_key);
        // Counts only the groups really added, so it matches the list's rows: for A, null, B the
        // group B is at row 2, after "None" and A.
        ++row;
        if (!selectedKey.isEmpty() && g->_key == selectedKey)
            selected = row;
    }
    m_groupCombo->setCurrentIndex(selected);
}

bool AddMapDialog::hintShown() const
{
    // isHidden() asks whether the label itself was hidden, so the answer is also right while the
    // dialog is not yet on screen.
    return m_hintLabel && !m_hintLabel->isHidden();
}

// An empty path clears the choice and brings the hint back. A refused picture returns before
// anything is changed, so the earlier path and preview stay.
void AddMapDialog::setImagePath(const QString &path)
{
    if (!path.isEmpty()) {
        const QString problem = mapPictureProblem(path);
        if (!problem.isEmpty()) {
            refuse(this, problem);
            return;
        }
    }
    m_pathEdit->setText(path);
    m_pixmap = path.isEmpty() ? QPixmap() : QPixmap(path);
    m_dropArea->setPicture(m_pixmap);
    const bool hint = path.isEmpty();
    if (m_hintIcon)
        m_hintIcon->setVisible(hint);
    m_hintLabel->setVisible(hint);
}

void AddMapDialog::slotClickedBtnImage()
{
    const QString path = ORVALITEV2::seams::openFileName(this, tr("Map Image File"), QDir::homePath(),
                                                         QStringLiteral("*.jpg *.jpeg *.png *.bmp "));
    // An empty path means the file dialog was cancelled; the current picture is kept.
    if (!path.isEmpty())
        setImagePath(path);
}

void AddMapDialog::sltImageDrop(const QStringList &paths)
{
    // A map has one picture, so further files of the same drop are ignored.
    if (!paths.isEmpty())
        setImagePath(paths.first());
}

void AddMapDialog::slotClickedBtnOk()
{
    const QString name = m_nameEdit->text();
    const QString path = m_pathEdit->text();
    if (name.isEmpty()) {
        refuse(this, tr("Please insert map name"));
        return;
    }
    if (path.isEmpty()) {
        refuse(this, tr("Please select map image"));
        return;
    }
    // The file may have changed since it was chosen.
    const QString problem = mapPictureProblem(path);
    QFile file(path);
    QByteArray bytes;
    // Reads at most one byte over the limit: that byte is enough to tell that the file grew past
    // 64 MiB after the size check, without loading the rest.
    if (problem.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxMapFileBytes + 1);
    if (!problem.isEmpty() || bytes.size() > kMaxMapFileBytes) {
        refuse(this, problem.isEmpty() ? tr("The map image is larger than 64 MiB.") : problem);
        return;
    }
    tySpMap map(new st_map);
    map->_key = createUuidString();
    map->_name = name;
    map->_filename = QFileInfo(path).fileName();
    map->_filepath = path;
    // Leaves only the directory: "/maps/floor.png" with the name "floor.png" loses 9 + 1
    // characters and becomes "/maps". A bare file name has no slash before it and stays unchanged.
    if (map->_filepath.endsWith(QStringLiteral("/") + map->_filename))
        map->_filepath.chop(map->_filename.size() + 1);
    map->_filedata = bytes;
    // Null without a list; then, as with the empty key of "None", the map gets no group key.
    const QIvoraComboboxItem *group = m_groupCombo ? m_groupCombo->currentItemData() : nullptr;
    if (group && !group->userData.toString().isEmpty())
        map->_group_keys << group->userData.toString();
    // The dialog keeps no copy of the record, so this signal is the only way to receive it.
    emit sigCreateMap(map);
    done(1);
}

// ---- "Add Map Group"

AddMapGroupDialog::AddMapGroupDialog(const tySpMapGroup &parentGroup, QWidget *parent)
    : UI::QStandardDialog(parent, tr("Add Map Group"), Dismissal::Reject), m_parentGroup(parentGroup)
{
    assemble();
}

void AddMapGroupDialog::initBody()
{
    m_bodyLayout->addWidget(formLabel(tr("Name"), m_bodyWidget, m_skinObject), 0, 0);
    m_nameEdit = formEdit(m_bodyWidget, 208);
    m_bodyLayout->addWidget(m_nameEdit, 0, 1);
}

void AddMapGroupDialog::slotClickedBtnOk()
{
    const QString name = m_nameEdit->text();
    if (name.isEmpty()) {
        refuse(this, tr("Please insert map-group name"));
        return;
    }
    tySpMapGroup group(new st_map_group);
    group->_order = -1;
    group->_key = createUuidString();
    // Without a parent group the new group's parent key stays as it was constructed.
    if (m_parentGroup)
        group->_parent_key = m_parentGroup->_key;
    group->_name = name;
    emit sigCreateMapGroup(group);
    done(1);
}
