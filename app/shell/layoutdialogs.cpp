/*
 * Offers the display layouts as a popup of buttons, in one form with a list of stored layouts
 * beside them, and checks the name given to a layout before it is saved. The popup keeps its
 * buttons in one map from layout code to button, which the constructor fills before the three init
 * hooks place them. A choice made by button or by row is looked up in m_layouts and leaves as a
 * signal, so setCustomLayout has to come first. Rows remember the key of their layout, and
 * setCurrentLayoutItem can only mark a row that an earlier rebuild has made. The name dialog only
 * hands back a checked name and stores nothing itself.
 */
#include "layoutdialogs.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinlook.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItem>

namespace UI {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kViewCountRole = Qt::UserRole + 2;
constexpr int kFontRole = Qt::UserRole + 3;
// Built-in layouts and the one code past them are never listed.
constexpr int kFirstUnlisted = 10000;
// Both ends count: rebuildList skips 10000 to 10017, while the buttons use 10001 to 10016.
constexpr int kLastUnlisted = 10017;
} // namespace

// The hooks are called from here because a virtual call made in the base constructor would not
// reach this class. The order is fixed: make the buttons, place them, then connect them.
QSelecteLayoutDialog::QSelecteLayoutDialog(bool listMode, QWidget *parent)
    : QBaseDialog(parent), m_listMode(listMode)
{
    // Without a skin or without this picture the icon stays empty, and the rows are still built
    // with it.
    if (GUI_SKIN::BUTTONIMG *image =
            m_skinObject ? m_skinObject->get_button_image(GUI_SKIN::kButtonLayoutList) : nullptr) {
        if (image->normal)
            m_listIcon.addPixmap(*image->normal, QIcon::Normal, QIcon::Off);
        if (image->disabled)
            m_listIcon.addPixmap(*image->disabled, QIcon::Disabled, QIcon::Off);
        // The hover picture also serves the selected state, so a chosen row looks like one under
        // the pointer.
        if (image->hover) {
            m_listIcon.addPixmap(*image->hover, QIcon::Active, QIcon::Off);
            m_listIcon.addPixmap(*image->hover, QIcon::Selected, QIcon::Off);
        }
    }
    // The buttons exist before the hooks place them.
    static_assert(GUI_SKIN::kButtonLayoutCustomLast - GUI_SKIN::kButtonLayoutCustomFirst == 8, "nine custom layouts");
    // The seven grids first, the larger ones captioned on one picture, then the custom layouts.
    const int grids[] = {GUI_SKIN::kButtonLayoutFour, GUI_SKIN::kButtonLayoutNine, GUI_SKIN::kButtonLayoutGrid,
                         GUI_SKIN::kButtonLayoutGrid, GUI_SKIN::kButtonLayoutGrid, GUI_SKIN::kButtonLayoutGrid,
                         GUI_SKIN::kButtonLayoutGrid};
    // The numbers are the cells of the square grids: place 2 belongs to code 10003, the 4x4
    // layout, hence 16, and place 6 to code 10007, 8x8, hence 64.
    const char *captions[] = {"", "", "16", "25", "36", "49", "64"};
    // Places 0 to 6 are the grids, 7 to 15 the custom layouts: i = 7 gives code 10008 with the
    // first custom picture, i = 15 gives 10016 with the ninth.
    for (int i = 0; i < 16; ++i)
        makeLayoutButton(10001 + i, i < 7 ? grids[i] : GUI_SKIN::kButtonLayoutCustomFirst + (i - 7),
                         i < 7 ? QString::fromLatin1(captions[i]) : QString());
    initTitle();
    initBody();
    initButtons();
    m_separatorLine->hide();
    using D = QSelecteLayoutDialog;
    // Place i must hold the slot for code 10001 + i, in the same order as the loop above; two
    // entries swapped would make each button choose the other's layout.
    void (D::*handlers[])() = {&D::slotClickedLayout2x2,     &D::slotClickedLayout3x3,
                            &D::slotClickedLayout4x4,     &D::slotClickedLayout5x5,
                            &D::slotClickedLayout6x6,     &D::slotClickedLayout7x7,
                            &D::slotClickedLayout8x8,     &D::slotClickedLayoutCustom1,
                            &D::slotClickedLayoutCustom2, &D::slotClickedLayoutCustom3,
                            &D::slotClickedLayoutCustom4, &D::slotClickedLayoutCustom5,
                            &D::slotClickedLayoutCustom6, &D::slotClickedLayoutCustom7,
                            &D::slotClickedLayoutCustom8, &D::slotClickedLayoutCustom9};
    for (int i = 0; i < 16; ++i)
        connect(m_layoutButtons.value(10001 + i), &QAbstractButton::clicked, this, handlers[i]);
    if (m_listMode) {
        resize(430, 283);
    } else {
        resize(350, 80);
        setFixedHeight(80);
    }
    // This also lifts the minimum that setFixedHeight set, so in the compact form 80 remains as
    // the upper limit of the height only.
    setMinimumSize(0, 0);
}

QSelecteLayoutDialog::~QSelecteLayoutDialog() = default;

// Puts the new button into m_layoutButtons, where the hooks and the connections look it up. A code
// may be used once: a second insert would replace the pointer to the first button.
QIvoraButton *QSelecteLayoutDialog::makeLayoutButton(int code, int imageId, const QString &caption)
{
    const bool captioned = !caption.isEmpty();
    QIvoraButton *button = createButton(8, 36, 43, QString(), quint32(imageId), kImageButton, this,
                                        captioned ? QIvoraButton::SubText : 0);
    if (captioned) {
        button->setSubText(caption);
        // A QRect made from two corners includes both: 17 wide and 22 high, ending at the last
        // pixel of a 36 by 43 button.
        button->setSubTextRect(QRect(QPoint(19, 21), QPoint(35, 42)), Qt::AlignLeft | Qt::AlignTop);
        QFont *font = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSubText) : nullptr;
        button->setSubTextFonts(font, font, font, font, font);
        button->setSubTextColors(defineColor(m_skinObject, GUI_SKIN::kColorTextDim),
                                 defineColor(m_skinObject, GUI_SKIN::kColorText),
                                 defineColor(m_skinObject, GUI_SKIN::kColorSelection), QColor(),
                                 QColor());
    }
    // The dialog hides when it loses the focus. With the dialog as proxy, a click on the button
    // leaves the focus where it is and the popup stays open long enough to handle it.
    button->setFocusProxy(this);
    m_layoutButtons.insert(code, button);
    return button;
}

void QSelecteLayoutDialog::initTitle()
{
    // The compact form stops here, so its three edit button pointers stay null; code that uses
    // them has to rule that form out first.
    if (!m_listMode) {
        m_titleBar->hide();
        return;
    }
    m_titleBar->setBackgroundColor(Qt::transparent);
    auto edit = [this](const QString &text, int picture) {
        QIvoraButton *b = createButton(4, 118, 34, text, quint32(picture), kImageButton, m_titleBar);
        b->setFocusProxy(this);
        m_titleLayout->addWidget(b);
        return b;
    };
    m_addButton = edit(tr("Add Layout"), 72);
    m_modifyButton = edit(tr("Modify"), 71);
    m_deleteButton = edit(tr("Delete"), 74);
    m_titleLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleLayout->setContentsMargins(20, 17, 20, 0);
    m_titleLayout->setSpacing(8);
    m_titleLayout->addStretch(1);
    m_titleBar->setFixedHeight(51);
    // Both act on the current row, so they wait until setCurrentLayoutItem or a press on the list
    // has found one.
    m_modifyButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    connect(m_addButton, &QAbstractButton::clicked, this, &QSelecteLayoutDialog::slotClickedAddLayout);
    connect(m_modifyButton, &QAbstractButton::clicked, this, &QSelecteLayoutDialog::slotClickedModify);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &QSelecteLayoutDialog::slotClickedDelete);
}

void QSelecteLayoutDialog::initBody()
{
    // A widget holds one layout at a time, so the base's layout must be gone before the row can be
    // installed on m_bodyWidget. The member is cleared because it would otherwise point at freed
    // memory.
    delete m_bodyLayout;
    m_bodyLayout = nullptr;
    auto *row = new QHBoxLayout(m_bodyWidget);
    row->setSpacing(0);
    if (!m_listMode) {
        // The nine custom layouts fill this row; the seven grids go into the button row in
        // initButtons.
        for (int code = 10008; code <= 10016; ++code)
            row->addWidget(m_layoutButtons.value(code));
        row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
        row->setContentsMargins(20, 0, 0, 0);
        m_bodyWidget->setFixedHeight(43);
        return;
    }
    row->setContentsMargins(20, 8, 0, 0);
    m_list = new QVkTableView(m_bodyWidget);
    m_model = new QVkTableViewItemModel(m_list);
    // The view sees the proxy, not the model. An index taken from the view needs mapToSource
    // before the model can use it, and a model index needs mapFromSource on the way back.
    m_proxy = new QVkTableViewItemProxyModel(m_list);
    m_proxy->setSourceModel(m_model);
    m_list->setModel(m_proxy);
    if (GUI_SKIN::_STATICIMG *rows = m_skinObject ? m_skinObject->get_static_image(GUI_SKIN::kStaticListOpen) : nullptr)
        m_list->setStateImages(rows->third, rows->third, rows->third);
    m_list->setTextIndent(8);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setCascadingSectionResizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The skin may lack either colour and returns null then; the view keeps the colour it has.
    if (m_skinObject) {
        if (QColor *c = m_skinObject->get_skin_text_color(GUI_SKIN::kTextRow))
            m_list->setTextColor(*c);
        if (QColor *c = m_skinObject->get_skin_text_color(GUI_SKIN::kTextRowSelected))
            m_list->setHighlightedTextColor(*c);
    }
    m_list->setHighlightColor(defineColor(m_skinObject, GUI_SKIN::kColorSelection));
    m_list->setMinimumSize(370, 181);
    // As with the buttons, a click in the list must not take the focus away from the dialog, or it
    // would hide.
    m_list->setFocusProxy(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(m_list, &QVkTableView::signalMousePressEvent, this, &QSelecteLayoutDialog::slotMousePressEvent);
    connect(m_list, &QVkTableView::signalMouseDblClickEvent, this,
            &QSelecteLayoutDialog::slotMouseDblClickEvent);
    row->addWidget(m_list);
    row->addSpacing(30);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Counting down puts 10012 at the bottom of the column, so the codes carry on from the button
    // row, which ends at 10011 in this form.
    for (int code = 10016; code >= 10012; --code)
        column->addWidget(m_layoutButtons.value(code));
    row->addLayout(column);
}

void QSelecteLayoutDialog::initButtons()
{
    // removeItem only takes the spacer out and leaves it to the caller to delete. Deleting it
    // first would leave the layout with a dangling pointer.
    m_buttonLayout->removeItem(m_buttonSpacer);
    delete m_buttonSpacer;
    m_buttonSpacer = nullptr;
    m_buttonLayout->setSpacing(0);
    if (m_listMode) {
        m_buttonLayout->addSpacing(6);
        // Each of the 16 buttons gets one place: here 11, with 5 in the column beside the list; in
        // the compact form 7, with 9 in the body.
        for (int code = 10001; code <= 10011; ++code)
            m_buttonLayout->addWidget(m_layoutButtons.value(code));
        m_buttonLayout->setContentsMargins(30, 0, 0, 0);
    } else {
        for (int code = 10001; code <= 10007; ++code)
            m_buttonLayout->addWidget(m_layoutButtons.value(code));
        m_buttonLayout->setContentsMargins(20, 0, 0, 0);
    }
    m_buttonLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_buttonRow->setFixedHeight(43);
}

// The set is replaced in either case. Without rebuild the old rows stay and their keys are looked
// up in the new set, where a key that is gone simply finds nothing.
void QSelecteLayoutDialog::setCustomLayout(CCustomLayout &layouts, bool rebuild)
{
    m_layouts = layouts;
    if (rebuild)
        rebuildList();
}

void QSelecteLayoutDialog::rebuildList()
{
    if (!m_listMode)
        return;
    // Clearing loses the current row too, so currentItem() gives null until a row is chosen again
    // or setCurrentLayoutItem marks one.
    m_model->clear();
    for (int code : m_layouts.GetIds()) {
        // A layout with code 10008 already has a button and is passed over; one with code 10018
        // gets a row.
        if (code >= kFirstUnlisted && code <= kLastUnlisted)
            continue;
        CLayoutItem layout;
        m_layouts.GetLayout(code, layout);
        // The leading space is for display only; the tool tip has the plain name.
        auto *item = new QStandardItem(QStringLiteral(" %1").arg(layout.Name));
        item->setToolTip(layout.Name);
        item->setEditable(false);
        item->setDragEnabled(false);
        item->setDropEnabled(false);
        item->setData(int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // The key leads from the row back to its layout, so two layouts with the same name are
        // still told apart.
        item->setData(layout.UniqueKey, kKeyRole);
        item->setData(quint64(layout.NumberOfView), kViewCountRole);
        if (QFont *font = m_skinObject ? m_skinObject->get_font(GUI_SKIN::kFontSubText) : nullptr)
            item->setData(*font, kFontRole);
        item->setIcon(m_listIcon);
        m_model->appendRow(item);
    }
}

// Marks the row with the key of item. When no row has it, the current row and the edit buttons
// stay as they were.
void QSelecteLayoutDialog::setCurrentLayoutItem(const CLayoutItem &item)
{
    m_current = item;
    if (!m_listMode)
        return;
    // The wildcard matches every text in column 0, which makes this a walk over all rows.
    const QList<QStandardItem *> items =
        m_model->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive, 0);
    for (QStandardItem *entry : items) {
        if (entry->data(kKeyRole).toString() != item.UniqueKey)
            continue;
        const QModelIndex index = m_proxy->mapFromSource(entry->index());
        m_list->setCurrentIndex(index);
        // A row that the proxy does not show maps to an invalid index; no item is found for it and
        // the edit buttons are left alone.
        if (m_model->itemFromIndex(m_proxy->mapToSource(index))) {
            m_modifyButton->setEnabled(true);
            m_deleteButton->setEnabled(true);
        }
    }
}

void QSelecteLayoutDialog::chooseCode(int code)
{
    CLayoutItem layout;
    // The address of a local goes out, so a receiver must be connected directly and copy what it
    // wants to keep. An unknown code sends nothing, but the popup closes all the same.
    if (m_layouts.GetLayout(code, layout))
        emit signalChangeLayout(&layout);
    hide();
}

// Null in the compact form, which has no list, and while no row is current.
QStandardItem *QSelecteLayoutDialog::currentItem() const
{
    if (!m_list)
        return nullptr;
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        return nullptr;
    return m_model->itemFromIndex(m_proxy->mapToSource(index));
}

// Accepts null, so callers can pass the result of currentItem() straight in.
bool QSelecteLayoutDialog::layoutOfItem(QStandardItem *item, CLayoutItem &layout) const
{
    if (!item)
        return false;
    return m_layouts.FindLayout(item->data(kKeyRole).toString(), layout);
}

void QSelecteLayoutDialog::slotClickedAddLayout()
{
    emit signalAddLayout();
    hide();
}

// Taking the signal as a member pointer lets Modify and the double click share one path. A row
// whose key is no longer in m_layouts closes the dialog without a signal.
void QSelecteLayoutDialog::emitChosenAndHide(void (QSelecteLayoutDialog::*signal)(CLayoutItem *))
{
    QStandardItem *item = currentItem();
    if (!item)
        return;
    CLayoutItem layout;
    if (layoutOfItem(item, layout))
        emit (this->*signal)(&layout);
    hide();
}

void QSelecteLayoutDialog::slotClickedModify()
{
    emitChosenAndHide(&QSelecteLayoutDialog::signalModifyLayout);
}

// Unlike Modify, this keeps the dialog open and leaves the row in place; the row goes at the next
// setCustomLayout with rebuild.
void QSelecteLayoutDialog::slotClickedDelete()
{
    CLayoutItem layout;
    if (layoutOfItem(currentItem(), layout))
        emit signalDeleteLayout(&layout);
}

// No position comes with the signal: the current row counts, not the point that was clicked.
void QSelecteLayoutDialog::slotMouseDblClickEvent()
{
    emitChosenAndHide(&QSelecteLayoutDialog::signalChangeLayout);
}

// Relies on the view having moved its current row before it signals the press.
void QSelecteLayoutDialog::slotMousePressEvent()
{
    if (currentItem()) {
        m_modifyButton->setEnabled(true);
        m_deleteButton->setEnabled(true);
    }
}

void QSelecteLayoutDialog::focusOutEvent(QFocusEvent *event)
{
    QBaseDialog::focusOutEvent(event);
    hide();
}

// ---- save layout

QSaveLayoutDialog::QSaveLayoutDialog(QWidget *parent, QString name, CLayoutItem *editedLayout)
    : QStandardDialog(parent, tr("Save Layout"), Dismissal::Reject), m_name(std::move(name)), m_edited(editedLayout)
{
    // Runs after m_name and m_edited are set, since initBody reads m_name, and from this
    // constructor so that virtual calls reach the overrides below.
    assemble();
}

QSaveLayoutDialog::~QSaveLayoutDialog() = default;

void QSaveLayoutDialog::initBody()
{
    m_bodyLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0);
    QIvoraLabel *label = makeLabel(tr("Name"), m_bodyWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell);
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    m_nameEdit = createLineEdit(4, QString(), m_bodyWidget);
    m_nameEdit->setMinimumWidth(208);
    m_nameEdit->setFixedHeight(28);
    m_nameEdit->setText(m_name);
    m_bodyLayout->addWidget(label, 0, 1);
    m_bodyLayout->addWidget(m_nameEdit, 0, 2);
    m_bodyLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 3);
}

void QSaveLayoutDialog::initButtons()
{
    // This has to come first, as m_okButton must exist before its caption can be changed.
    buildStandardButtons();
    m_okButton->setText(tr("Save"));
}

// Each refusal returns with the dialog still open and m_name untouched, so after a cancel
// getLayoutName() still gives the name passed in.
void QSaveLayoutDialog::slotClickedBtnOk()
{
    const QString text = m_nameEdit->text();
    if (text.isEmpty()) {
        QMessageBox::warning(this, tr("warning"), tr("Please input name"), QMessageBox::Ok);
        return;
    }
    for (const TySpLayoutInfo &stored : QGlobalConfig::instance()->getLayoutList()) {
        if (!stored)
            continue;
        // A layout does not clash with itself: saving number 3 under its unchanged name passes,
        // while the same name on number 5 is refused.
        if (m_edited && stored->layout_index == m_edited->LayoutIndex)
            continue;
        // The comparison is exact, so names that differ only in case count as different.
        if (stored->layout_name == text) {
            QMessageBox::warning(this, tr("warning"),
                                 tr("The inputed name already exists. Please re-input name"),
                                 QMessageBox::Ok);
            return;
        }
    }
    // Set before accept(), so that the caller finds the new name as soon as the dialog ends.
    m_name = text;
    accept();
}

} // namespace UI
