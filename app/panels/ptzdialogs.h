// The PTZ number pickers of a live view's PTZ menu: a preset to store, a
// preset to go to and a tour to run, each a number from 1 to 256; and the
// preset and tour manager, which nothing opens yet.
#pragma once

#include <dialogs/basedialog.h>
#include <trees/commontbldelegate.h>
#include <trees/searchtblview.h>

class QIvoraCombobox;
class QCommonTblListModel;

namespace UI {

class QSavePresetDialog : public QStandardDialog
{
    Q_OBJECT

public:
    static constexpr int kNumberCount = 256;

    explicit QSavePresetDialog(QWidget *parent = nullptr);
    ~QSavePresetDialog() override;

    // The chosen number's text, set on confirming; empty otherwise.
    QString number() const { return m_number; }
    // Never filled: the devices take presets by number only.
    QString name() const { return m_name; }

    QIvoraCombobox *numberBox() const { return m_numberBox; }

public slots:
    void slotClickedBtnOk() override;

protected:
    void initBody() override;
    void initButtons() override;

    // For the Go dialogs: their title and confirm text.
    void setTexts(const QString &title, const QString &confirm);

private:
    QIvoraLabel *m_numberLabel = nullptr;
    QIvoraCombobox *m_numberBox = nullptr;
    QString m_number;
    QString m_name;
};

class QGoPresetDialog : public QSavePresetDialog
{
    Q_OBJECT

public:
    explicit QGoPresetDialog(QWidget *parent = nullptr);
};

class QGoTourDialog : public QSavePresetDialog
{
    Q_OBJECT

public:
    explicit QGoTourDialog(QWidget *parent = nullptr);
};

// The cells of the manager's tables: the number, then the name 10 pixels
// in, on the flat tables' background and grid line.
class QPtzManageTblDelegate : public QCommonTblDelegate
{
    Q_OBJECT

public:
    QPtzManageTblDelegate(QAbstractItemView *view, GUI_SKIN::CSkinEntry *skin);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// A preset (type 6) or tour (type 7) table of the manager, with its model.
class QPtzManageTblView : public QSearchTblView
{
    Q_OBJECT

public:
    QPtzManageTblView(QWidget *parent, GUI_SKIN::CSkinEntry *skin, int tableType);
};

class QPtzManageDialog : public QStandardDialog
{
    Q_OBJECT

public:
    explicit QPtzManageDialog(QWidget *parent = nullptr);
    ~QPtzManageDialog() override;

    // For tests and the gallery.
    QIvoraCombobox *typeBox() const { return m_typeBox; }
    QPtzManageTblView *presetTable() const { return m_presetTable; }
    QPtzManageTblView *tourTable() const { return m_tourTable; }
    QIvoraButton *presetCreateButton() const { return m_presetCreate; }
    QIvoraButton *presetDeleteButton() const { return m_presetDelete; }
    QIvoraButton *tourCreateButton() const { return m_tourCreate; }
    QIvoraButton *tourDeleteButton() const { return m_tourDelete; }

public slots:
    // Index 0 shows the preset table and its buttons, any other the tour's.
    void slotTypeComboChange(int index);
    void slotClickedPresetCreate();
    void slotClickedPresetDelete();
    void slotClickedTourCreate();
    void slotClickedTourDelete();

protected:
    void initBody() override;
    void initButtons() override;

private:
    QIvoraCombobox *m_typeBox = nullptr;
    QPtzManageTblView *m_presetTable = nullptr;
    QPtzManageTblView *m_tourTable = nullptr;
    QIvoraButton *m_presetCreate = nullptr;
    QIvoraButton *m_presetDelete = nullptr;
    QIvoraButton *m_tourCreate = nullptr;
    QIvoraButton *m_tourDelete = nullptr;
};

} // namespace UI
