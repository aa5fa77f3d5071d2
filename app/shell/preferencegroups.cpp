/*
 * Supplies the layouts, labels, lists, buttons and table lookups from which preference pages are
 * put together. Colours and fonts are taken from the current skin, and a missing one leads to a
 * fallback colour or an unchanged font. Group functions return widgets that are children of the
 * page, while row functions return layouts without a parent, which the caller has to add to a
 * group's layout. positionOf() and valueAt() are a pair: used on the same table, one finds the
 * list position for a stored value and the other turns a position back into a value.
 */
#include "preferencegroups.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QFileDialog>
#include <QFrame>
#include <QSpacerItem>

namespace UI {
namespace prefgroups {

// A missing skin and an id for which the skin returns null both end in fallback. The result is a
// copy, so callers hold no pointer into the skin.
QColor skinColor(int id, const QColor &fallback)
{
    GUI_SKIN::CSkinEntry *skin = QGlobalConfig::instance()->getSkin();
    QColor *color = skin ? skin->get_define_color(quint16(id)) : nullptr;
    return color ? *color : fallback;
}

// Returns null when there is no skin or the skin has no such font, so check the result before
// dereferencing it.
QFont *skinFont(int id)
{
    GUI_SKIN::CSkinEntry *skin = QGlobalConfig::instance()->getSkin();
    return skin ? skin->get_font(quint16(id)) : nullptr;
}

namespace {
// setFont() copies the font, so the widget does not depend on the skin's object afterwards.
void applyFont(QWidget *widget, int fontId)
{
    if (QFont *font = skinFont(fontId))
        widget->setFont(*font);
}
} // namespace

QVBoxLayout *pageLayout(QWidget *page)
{
    // Passing page to the constructor installs the layout on it, so call this once per page.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void addSeparator(QVBoxLayout *pageLayout)
{
    // The line is created without a parent and gets one from the widget that pageLayout is
    // installed on.
    QFrame *line = createHLine(QColor(24, 42, 60), 1);
    pageLayout->addWidget(line);
}

QVkLabel *groupTitle(const QString &text, QWidget *group, int fontId, const QColor &color)
{
    auto *title = new QVkLabel(text, group);
    // A default-constructed QColor is invalid and selects the skin's accent colour, or white if
    // the skin has none.
    title->setTextColor(color.isValid() ? color : skinColor(GUI_SKIN::kColorAccent, QColor(255, 255, 255)));
    applyFont(title, fontId);
    title->setFixedHeight(40);
    return title;
}

QWidget *valueGroup(QWidget *page, const QString &title, QBoxLayout *inner, int titleFont,
                    const QColor &titleColor)
{
    auto *group = new QWidget(page);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(20, 10, 20, 24);
    layout->setSpacing(0);
    layout->addWidget(groupTitle(title, group, titleFont, titleColor));
    // Margins and spacing the caller set on inner are overwritten. With the group's margin of 20
    // the content starts 32 pixels in, level with a default optionRow(). inner must not belong to
    // another layout, as addLayout() takes it over.
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(0);
    layout->addLayout(inner);
    return group;
}

// Unlike valueGroup(), this group has no side margins; titleRow() and optionRow() bring their own,
// which lets single rows sit further in.
QWidget *optionGroup(QWidget *page, int bottomMargin, QVBoxLayout **layout)
{
    auto *group = new QWidget(page);
    *layout = new QVBoxLayout(group);
    (*layout)->setContentsMargins(0, 10, 0, bottomMargin);
    (*layout)->setSpacing(0);
    return group;
}

QHBoxLayout *titleRow(QWidget *title)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);
    row->addWidget(title);
    return row;
}

QHBoxLayout *optionRow(int left)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(left, 0, 32, 0);
    row->setSpacing(0);
    return row;
}

QVkLabel *nameLabel(const QString &text, QWidget *parent, int width, int height)
{
    auto *label = new QVkLabel(text, parent);
    label->setTextColor(skinColor(GUI_SKIN::kColorText));
    applyFont(label, GUI_SKIN::kFontSmall);
    label->setFixedSize(width, height);
    return label;
}

QVkLabel *smallNote(const QString &text, QWidget *parent, const QColor &color, int height)
{
    auto *note = new QVkLabel(text, parent);
    note->setTextColor(color);
    applyFont(note, GUI_SKIN::kFontSmall);
    note->setFixedHeight(height);
    return note;
}

void chooseFolder(QWidget *parent, QString &folder, QLineEdit *edit)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), folder, QFileDialog::ShowDirsOnly);
    // An empty string means the user cancelled, and folder then keeps its value.
    if (!chosen.isEmpty())
        folder = chosen;
    // May trigger a textChanged slot of the caller. On the emergency record page that slot writes
    // the same text back into the string folder refers to, which changes nothing.
    edit->setText(folder);
}

// The items end up as name 0, gap 1, value 2 and expanding space 3. Callers insert further items
// by position, so keep this order.
QHBoxLayout *valueRow(QVkLabel *name, QWidget *value)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(name);
    row->addSpacerItem(new QSpacerItem(16, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    row->addWidget(value);
    addHSpacer(row);
    return row;
}

QIvoraCombobox *comboBox(QWidget *group, int width, int height)
{
    QIvoraCombobox *box = createComboBox(0, 0, group);
    box->setFixedSize(width, height);
    return box;
}

QWidget *listGroup(QWidget *page, const QString &title, const QString &name, int nameWidth,
                   int listWidth, QIvoraCombobox **list)
{
    auto *inner = new QHBoxLayout;
    QWidget *group = valueGroup(page, title, inner);
    *list = comboBox(group, listWidth, 34);
    inner->addLayout(valueRow(nameLabel(name, group, nameWidth, 34), *list));
    return group;
}

// Only the position links a text to its value, so texts must follow the order of the table used
// with the list.
void fill(QIvoraCombobox *box, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(0, texts.at(i), i);
}

QIvoraLineEdit *lineEdit(QWidget *group, int width, int height)
{
    QIvoraLineEdit *edit = createLineEdit(4, QString(), group);
    edit->setFixedSize(width, height);
    return edit;
}

QIvoraButton *folderButton(QWidget *group)
{
    return createButton(6, 38, 34, QString(), GUI_SKIN::kButtonFolder, kImageButton, group);
}

// The box has no parent until the row holding it is added to a group's layout, which then makes it
// a child of the group.
QIvoraCheckBox *checkBox(const QString &text)
{
    return createCheckBox(1, text, GUI_SKIN::kColorBright, nullptr);
}

void addHSpacer(QBoxLayout *layout)
{
    layout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
}

void addFiller(QBoxLayout *layout, QWidget *parent)
{
    // Grows in both directions, so in a vertical layout it takes the spare height and keeps the
    // rows above it at the top.
    auto *filler = new QWidget(parent);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(filler);
}

// Returns the first match. In {3, 5, 10} the value 10 gives 2, and 7 gives fallback.
int positionOf(std::initializer_list<int> values, int value, int fallback)
{
    int position = 0;
    for (int v : values) {
        if (v == value)
            return position;
        ++position;
    }
    return fallback;
}

int valueAt(std::initializer_list<int> values, int position, int fallback)
{
    // Without this check a negative or too large position would read outside the table. In {3, 5,
    // 10} position 2 gives 10 and position 3 gives fallback.
    if (position < 0 || position >= int(values.size()))
        return fallback;
    return *(values.begin() + position);
}

} // namespace prefgroups
} // namespace UI
