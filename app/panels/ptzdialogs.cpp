/*
 * Builds the PTZ number pickers and the preset and tour manager on top of QStandardDialog. Each
 * constructor calls assemble(), which runs the class's initBody() and initButtons(), and only
 * afterwards touches the widgets made there. The Go dialogs reuse the save picker whole and change
 * just its title and confirm text. In the manager, the type box drives slotTypeComboChange(),
 * which swaps between two sets of widgets lying in the same grid cells.
 */
#include "ptzdialogs.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralabel.h>
#include <widgets/widgetfactory.h>

#include <trees/commontbllistmodel.h>

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QSpacerItem>
#include <panels/panelslog.h>

namespace UI {

QSavePresetDialog::QSavePresetDialog(QWidget *parent) : QStandardDialog(parent, tr("Save Preset"))
{
    // Called here and not left to the base constructor, because virtual calls made during base
    // construction would not reach this class's initBody() and initButtons().
    assemble();
}

QSavePresetDialog::~QSavePresetDialog() = default;

void QSavePresetDialog::initBody()
{
    m_numberLabel = makeLabel(tr("No."), m_bodyWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell);
    m_numberLabel->setMinimumWidth(68);
    m_numberLabel->setFixedHeight(28);

    m_numberBox = createComboBox(0, 0, m_bodyWidget);
    m_numberBox->setMinimumWidth(208);
    m_numberBox->setFixedHeight(28);
    // Number n sits at index n - 1: index 0 is "1" and index 255 is "256". The text is what
    // number() later returns.
    for (int n = 1; n <= kNumberCount; ++n)
        m_numberBox->addItem(QIvoraComboboxItem::Text, QStringLiteral("%1").arg(n), n, n);
    m_numberBox->setCurrentIndex(0);

    // The expanding spacers in columns 0 and 3 share the spare width, which keeps the label and
    // the box together in the middle.
    m_bodyLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_bodyLayout->addWidget(m_numberLabel, 0, 1);
    m_bodyLayout->addWidget(m_numberBox, 0, 2);
    m_bodyLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
}

void QSavePresetDialog::initButtons() { buildButtonRow(tr("Save"), tr("Cancel"), 68); }

void QSavePresetDialog::setTexts(const QString &title, const QString &confirm)
{
    setTitleText(title);
    m_okButton->setText(confirm);
}

void QSavePresetDialog::slotClickedBtnOk()
{
    // Without a current item the number becomes empty and the dialog is still accepted, so callers
    // have to check number() as well as the result. Cancelling does not come through here and
    // leaves m_number as it was.
    const QIvoraComboboxItem *item = m_numberBox->currentItemData();
    m_number = item ? item->text : QString();
    accept();
}

QGoPresetDialog::QGoPresetDialog(QWidget *parent) : QSavePresetDialog(parent)
{
    // The base constructor has already built the title and the "Save" button, so the texts can be
    // replaced; setTexts() uses m_okButton without a null check.
    setTexts(tr("Go Preset"), tr("Go"));
}

QGoTourDialog::QGoTourDialog(QWidget *parent) : QSavePresetDialog(parent)
{
    setTexts(tr("Go Tour"), tr("Go"));
}

// ---- preset and tour manager

namespace {
constexpr int kPresetTable = 6;
constexpr int kTourTable = 7;
} // namespace

QPtzManageTblView::QPtzManageTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, int tableType)
    : QSearchTblView(parent, skin, false, tableType)
{
    // The column count comes from the titles of the same table type, so the model and its header
    // cannot differ in width. The view is the model's parent and deletes it.
    auto *model = new QCommonTblListModel(this, typeTitles(tableType).size(), tableType, skin);
    setSearchType(tableType, model);
    setItemDelegate(new QPtzManageTblDelegate(this, skin));
}

QPtzManageTblDelegate::QPtzManageTblDelegate(QAbstractItemView *view, GUI_SKIN::CSkinEntry *skin)
    : QCommonTblDelegate(view, true, skin)
{
}

void QPtzManageTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // The ground is painted before the column is looked at, so even cells without text get their
    // background.
    QStyleOptionViewItem opt = paintCellGround(painter, option, index);
    QRect r = cellTextRect(opt, index);
    // The name's inset follows the reading direction: a text rectangle starting at x = 40 starts
    // at 50 left to right, while right to left its right edge moves in by 10 instead.
    if (index.column() == 1) {
        if (opt.direction == Qt::RightToLeft)
            r.setRight(r.right() - 10);
        else
            r.setLeft(r.left() + 10);
    } else if (index.column() > 2) {
        // Columns from 3 on show only the ground.
        return;
    }
    drawCellText(painter, opt, index, r, 4);
}

QPtzManageDialog::QPtzManageDialog(QWidget *parent) : QStandardDialog(parent, tr("Manage"))
{
    // Has to come before the connections, since the buttons and the type box are created in
    // initBody().
    assemble();
    connect(m_presetCreate, &QAbstractButton::clicked, this, &QPtzManageDialog::slotClickedPresetCreate);
    connect(m_presetDelete, &QAbstractButton::clicked, this, &QPtzManageDialog::slotClickedPresetDelete);
    connect(m_tourCreate, &QAbstractButton::clicked, this, &QPtzManageDialog::slotClickedTourCreate);
    connect(m_tourDelete, &QAbstractButton::clicked, this, &QPtzManageDialog::slotClickedTourDelete);
    connect(m_typeBox, &QIvoraCombobox::itemChange, this,
            [this] { slotTypeComboChange(m_typeBox->currentIndex()); });
    // The box got its index before the signal was connected, so the first switch is made by hand.
    // Without it both tables and all four buttons would show on top of each other.
    slotTypeComboChange(0);
}

QPtzManageDialog::~QPtzManageDialog() = default;

void QPtzManageDialog::initBody()
{
    m_typeBox = createComboBox(0, 0, m_bodyWidget);
    m_typeBox->setMinimumWidth(208);
    m_typeBox->setFixedHeight(28);
    m_typeBox->addItem(QIvoraComboboxItem::Text, tr("Preset"), 0, 0);
    m_typeBox->addItem(QIvoraComboboxItem::Text, tr("Tour"), 1, 1);
    m_typeBox->setCurrentIndex(0);

    m_presetTable = new QPtzManageTblView(m_bodyWidget, m_skinObject, kPresetTable);
    m_tourTable = new QPtzManageTblView(m_bodyWidget, m_skinObject, kTourTable);
    for (QPtzManageTblView *table : {m_presetTable, m_tourTable})
        table->setMinimumSize(360, 200);

    auto button = [this](const QString &text) {
        QIvoraButton *b = makeButton(text, GUI_SKIN::kButtonPopup, -1, -1, m_bodyWidget);
        b->setMinimumWidth(100);
        b->setFixedHeight(30);
        return b;
    };
    m_presetCreate = button(tr("Preset Create"));
    m_presetDelete = button(tr("Preset Delete"));
    m_tourCreate = button(tr("Tour Create"));
    m_tourDelete = button(tr("Tour Delete"));

    // Both tables share one cell; only one shows at a time.
    m_bodyLayout->setVerticalSpacing(8);
    m_bodyLayout->setHorizontalSpacing(8);
    m_bodyLayout->addWidget(m_typeBox, 0, 0, 1, 3, Qt::AlignLeft);
    m_bodyLayout->addWidget(m_presetTable, 1, 0, 1, 3);
    m_bodyLayout->addWidget(m_tourTable, 1, 0, 1, 3);
    // Column 0 takes the spare width and pushes the buttons in columns 1 and 2 to the far side.
    m_bodyLayout->setColumnStretch(0, 1);
    m_bodyLayout->addWidget(m_presetCreate, 2, 1);
    m_bodyLayout->addWidget(m_presetDelete, 2, 2);
    // The tour buttons lie in the same cells as the preset buttons. A widget added to these cells
    // also needs its line in slotTypeComboChange().
    m_bodyLayout->addWidget(m_tourCreate, 2, 1);
    m_bodyLayout->addWidget(m_tourDelete, 2, 2);
}

void QPtzManageDialog::initButtons() { buildButtonRow(tr("Save"), tr("Close"), 68); }

void QPtzManageDialog::slotTypeComboChange(int index)
{
    qCDebug(lcPanels, "CurIndex = %d", index);
    const bool presets = index == 0;
    m_presetTable->setVisible(presets);
    m_presetCreate->setVisible(presets);
    m_presetDelete->setVisible(presets);
    m_tourTable->setVisible(!presets);
    m_tourCreate->setVisible(!presets);
    m_tourDelete->setVisible(!presets);
}

void QPtzManageDialog::slotClickedPresetCreate()
{
    qCDebug(lcPanels).noquote() << m_presetCreate->text();
}

void QPtzManageDialog::slotClickedPresetDelete()
{
    qCDebug(lcPanels).noquote() << m_presetDelete->text();
}

void QPtzManageDialog::slotClickedTourCreate()
{
    qCDebug(lcPanels).noquote() << m_tourCreate->text();
}

void QPtzManageDialog::slotClickedTourDelete()
{
    qCDebug(lcPanels).noquote() << m_tourDelete->text();
}

} // namespace UI
