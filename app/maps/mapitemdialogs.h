// The dialogs of a map's item groups: a new group's name and colour, and
// the group (and its colour) for the items selected in a map window.
#pragma once

#include <dialogs/basedialog.h>

#include "mapmetatypes.h"

#include <QColor>
#include <QPointer>

class MapCommander;
class QIvoraButton;
class QIvoraCombobox;
class QIvoraLineEdit;

// A colour combo with the named colours, the first chosen.
void fillMapColorCombo(QIvoraCombobox *combo);
// The colour of the chosen row; invalid when none.
QColor mapComboColor(const QIvoraCombobox *combo);

class AddMapItemGroupDialog : public UI::QStandardDialog
{
    Q_OBJECT

public:
    explicit AddMapItemGroupDialog(QWidget *parent = nullptr);

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraCombobox *colorCombo() const { return m_colorCombo; }

signals:
    void sigCreateMapItemGroup(const QString name, const QColor color);

public slots:
    void slotClickedBtnOk() override;

protected:
    void initBody() override;

private:
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraCombobox *m_colorCombo = nullptr;
};

class SetMapItemGroupDialog : public UI::QStandardDialog
{
    Q_OBJECT

public:
    explicit SetMapItemGroupDialog(MapCommander *commander, QWidget *parent = nullptr);

    QIvoraCombobox *groupCombo() const { return m_groupCombo; }
    QIvoraCombobox *colorCombo() const { return m_colorCombo; }
    QIvoraButton *groupAddButton() const { return m_groupAdd; }
    // Chooses the group row with the key; false when there is none.
    bool selectGroup(const QString &key);

signals:
    void sigSetMapItemGroup(const tySpMapItemGroup &spMapItemGroup);

public slots:
    void slotClickedBtnOk() override;
    void sltClickedGroupAdd();
    void sltCreateMapItemGroup(const QString name, const QColor color);
    void sltcbGroupItemChange();
    void sltCreateMapItemGroupFromCommander(const tySpMapItemGroup &spMapItemGroup);

protected:
    void initBody() override;

private:
    void fill();
    QString selectedGroupKey() const;

    QPointer<MapCommander> m_commander;
    QIvoraCombobox *m_groupCombo = nullptr;
    QIvoraButton *m_groupAdd = nullptr;
    QIvoraCombobox *m_colorCombo = nullptr;
};
