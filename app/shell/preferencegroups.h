// Building blocks the preference pages share: group frames, name labels,
// lists, separators and the value tables behind the lists.
#pragma once

#include <skin/skinids.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QBoxLayout;
class QFont;
class QHBoxLayout;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraLineEdit;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace UI {

class QVkLabel;

namespace prefgroups {

QColor skinColor(int id, const QColor &fallback = QColor(200, 200, 200));
QFont *skinFont(int id);

// The page's own layout: margins and spacing 0.
QVBoxLayout *pageLayout(QWidget *page);
// The line between neighbouring groups.
void addSeparator(QVBoxLayout *pageLayout);

QVkLabel *groupTitle(const QString &text, QWidget *group, int fontId = GUI_SKIN::kFontBody,
                     const QColor &color = QColor());
// A value group: title, then inner (margins 12, 0, 12, 0) under it.
QWidget *valueGroup(QWidget *page, const QString &title, QBoxLayout *inner, int titleFont = GUI_SKIN::kFontBody,
                    const QColor &titleColor = QColor());
// An option group: title row, then the rows the caller adds to the returned
// layout.
QWidget *optionGroup(QWidget *page, int bottomMargin, QVBoxLayout **layout);
QHBoxLayout *titleRow(QWidget *title);
// Option rows; sub-options sit further in.
QHBoxLayout *optionRow(int left = 32);

QVkLabel *nameLabel(const QString &text, QWidget *parent, int width, int height);
// A line of small text in color, height pixels high.
QVkLabel *smallNote(const QString &text, QWidget *parent, const QColor &color, int height);
// Asks for a folder, starting at folder; a chosen one replaces it, and edit
// shows folder either way.
void chooseFolder(QWidget *parent, QString &folder, QLineEdit *edit);
// A row: name, 16-pixel gap, value widget, expanding space.
QHBoxLayout *valueRow(QVkLabel *name, QWidget *value);
QIvoraCombobox *comboBox(QWidget *group, int width, int height);
// A value group with one row: a name and a list (height 34).
QWidget *listGroup(QWidget *page, const QString &title, const QString &name, int nameWidth,
                   int listWidth, QIvoraCombobox **list);
void fill(QIvoraCombobox *box, const QStringList &texts);
QIvoraLineEdit *lineEdit(QWidget *group, int width, int height);
QIvoraButton *folderButton(QWidget *group);
QIvoraCheckBox *checkBox(const QString &text);
void addHSpacer(QBoxLayout *layout);
void addFiller(QBoxLayout *layout, QWidget *parent);

// The position of value in values, or fallback.
int positionOf(std::initializer_list<int> values, int value, int fallback = 0);
// The value at position, or fallback.
int valueAt(std::initializer_list<int> values, int position, int fallback);

// Connects the one signal of each widget in rows to the page's slot beside it.
template <class Page, class Sender, class... Args>
void connectEach(Page *page, void (Sender::*signal)(Args...),
                 std::initializer_list<std::pair<Sender *, void (Page::*)(Args...)>> rows)
{
    for (const auto &row : rows)
        QObject::connect(row.first, signal, page, row.second);
}

} // namespace prefgroups
} // namespace UI
