// The layout chooser popup of the display panels and the dialog that names
// a user-drawn layout before it is stored.
#pragma once

#include <common/customlayout.h>
#include <dialogs/basedialog.h>

#include <QIcon>
#include <QMap>

class QStandardItem;

namespace UI {

class QVkTableView;
class QVkTableViewItemModel;
class QVkTableViewItemProxyModel;

class QSelecteLayoutDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // listMode: the stored layouts with add, modify and delete as well.
    QSelecteLayoutDialog(bool listMode, QWidget *parent = nullptr);
    ~QSelecteLayoutDialog() override;

    void setCustomLayout(CCustomLayout &layouts, bool rebuild);
    void setCurrentLayoutItem(const CLayoutItem &item);

    bool isListMode() const { return m_listMode; }
    // For the opener and tests: the button of a layout code, the edit
    // buttons and the list; null where the mode has none.
    QIvoraButton *layoutButton(int code) const { return m_layoutButtons.value(code); }
    QIvoraButton *addButton() const { return m_addButton; }
    QIvoraButton *modifyButton() const { return m_modifyButton; }
    QIvoraButton *deleteButton() const { return m_deleteButton; }
    QVkTableView *listView() const { return m_list; }
    QVkTableViewItemModel *listModel() const { return m_model; }

signals:
    // The pointer is valid only during the emission.
    void signalChangeLayout(CLayoutItem *pLayoutItem);
    void signalAddLayout();
    void signalModifyLayout(CLayoutItem *pLayoutItem);
    void signalDeleteLayout(CLayoutItem *pLayoutItem);

public slots:
    void slotClickedLayout2x2() { chooseCode(10001); }
    void slotClickedLayout3x3() { chooseCode(10002); }
    void slotClickedLayout4x4() { chooseCode(10003); }
    void slotClickedLayout5x5() { chooseCode(10004); }
    void slotClickedLayout6x6() { chooseCode(10005); }
    void slotClickedLayout7x7() { chooseCode(10006); }
    void slotClickedLayout8x8() { chooseCode(10007); }
    void slotClickedLayoutCustom1() { chooseCode(10008); }
    void slotClickedLayoutCustom2() { chooseCode(10009); }
    void slotClickedLayoutCustom3() { chooseCode(10010); }
    void slotClickedLayoutCustom4() { chooseCode(10011); }
    void slotClickedLayoutCustom5() { chooseCode(10012); }
    void slotClickedLayoutCustom6() { chooseCode(10013); }
    void slotClickedLayoutCustom7() { chooseCode(10014); }
    void slotClickedLayoutCustom8() { chooseCode(10015); }
    void slotClickedLayoutCustom9() { chooseCode(10016); }
    void slotClickedAddLayout();
    void slotClickedModify();
    void slotClickedDelete();
    void slotClickedLayoutCustom() { hide(); }
    void slotMousePressEvent();
    void slotMouseDblClickEvent();

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *) override {}
    void mouseMoveEvent(QMouseEvent *) override {}

private:
    void chooseCode(int code);
    void rebuildList();
    QStandardItem *currentItem() const;
    // The first layout of the set with the key of item; false without one.
    bool layoutOfItem(QStandardItem *item, CLayoutItem &layout) const;
    // Hands the chosen layout to signal and closes; without a choice the
    // dialog stays.
    void emitChosenAndHide(void (QSelecteLayoutDialog::*signal)(CLayoutItem *));
    QIvoraButton *makeLayoutButton(int code, int imageId, const QString &caption);

    bool m_listMode;
    CCustomLayout m_layouts;
    CLayoutItem m_current;
    QIcon m_listIcon;
    QMap<int, QIvoraButton *> m_layoutButtons;
    QIvoraButton *m_addButton = nullptr;
    QIvoraButton *m_modifyButton = nullptr;
    QIvoraButton *m_deleteButton = nullptr;
    QVkTableView *m_list = nullptr;
    QVkTableViewItemModel *m_model = nullptr;
    QVkTableViewItemProxyModel *m_proxy = nullptr;
};

class QSaveLayoutDialog : public QStandardDialog
{
    Q_OBJECT

public:
    // editedLayout: the stored layout being renamed, null for a new one; not owned.
    QSaveLayoutDialog(QWidget *parent, QString name, CLayoutItem *editedLayout);
    ~QSaveLayoutDialog() override;

    QString getLayoutName() const { return m_name; }
    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }

public slots:
    void slotClickedBtnOk() override;

protected:
    void initBody() override;
    void initButtons() override;

private:
    QString m_name;
    CLayoutItem *m_edited;
    QIvoraLineEdit *m_nameEdit = nullptr;
};

} // namespace UI
