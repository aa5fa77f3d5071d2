// The "Properties" panel of a map window's side panel: the selected map
// item. In view mode a read-only sheet of device facts; in edit mode the
// editor of the item's name, item group and group colour, label and
// background colours, camera icon, view cone and event alert. Edits change
// only a working copy of the item and its group until "Save" writes them;
// "Reset" reloads the stored item.
#pragma once

#include "mapmetatypes.h"

#include <database/records.h>

#include <QDomDocument>
#include <QMutex>
#include <QPointF>
#include <QWidget>

#include <memory>

class DevicePropertyView;
class MapCommander;
class QFrame;
class QGlobalConfig;
class QGridLayout;
class QHBoxLayout;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraLabel;
class QIvoraLineEdit;
class QPalette;
class QScrollArea;
class QVBoxLayout;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QVkScrollBar;
}

class PropertiesDockWidget : public QWidget
{
    Q_OBJECT

public:
    PropertiesDockWidget(MapCommander *commander, const QString &title, QWidget *parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~PropertiesDockWidget() override;

    // The working copy; null while nothing is shown.
    const st_map_item *workingItem() const { return m_item.get(); }
    const st_map_item_group *workingGroup() const { return m_group.get(); }

    QIvoraCombobox *groupCombo() const { return m_groupCombo; }
    QIvoraCombobox *groupColorCombo() const { return m_groupColorCombo; }
    QIvoraCombobox *textColorCombo() const { return m_textColorCombo; }
    QIvoraCombobox *textAreaColorCombo() const { return m_textAreaColorCombo; }
    QIvoraCombobox *iconCombo() const { return m_iconCombo; }
    QIvoraCombobox *deviceColorCombo() const { return m_deviceColorCombo; }
    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraLineEdit *alertEdit() const { return m_alertEdit; }
    QIvoraLineEdit *radiusEdit() const { return m_radiusEdit; }
    QIvoraLineEdit *directionEdit() const { return m_directionEdit; }
    QIvoraLineEdit *angleEdit() const { return m_angleEdit; }
    QIvoraCheckBox *alertBox() const { return m_alertBox; }
    QWidget *alertRow() const { return m_alertRow; }
    DevicePropertyView *directionEditor() const { return m_editor; }
    QIvoraButton *saveButton() const { return m_save; }
    QIvoraButton *resetButton() const { return m_reset; }
    // The five information labels: model, IP, MAC, device name, device group.
    QIvoraLabel *infoLabel(int which) const { return which >= 0 && which < 5 ? m_info[which] : nullptr; }
    // The caption of a form row by its text ("Radius", "Device Icon" ...).
    QIvoraLabel *caption(const QString &text) const;

public slots:
    void sltAssignedMap(const tySpMap &spMap);
    void sltClearMap();
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltSelectMapItem(const tySpMapItem &spMapItem);
    void sltChangeMapItem(const tySpMapItem &spMapItem);
    void sltDeleteMapItem(const tySpMapItem &spMapItem);
    void sltChangeMapItemGroup(const tySpMapItemGroup &spMapItemGroup);
    void sltDeleteMapItemGroup(const tySpMapItemGroup &spMapItemGroup);
    void sltPosChange(const tySpMapItem &spMapItem, const QPointF &pt);
    void sltClickedBtnReset();
    void sltClickedBtnSave();
    void sltcbGroupItemChange();
    void sltcbGroupColorItemChange();
    void sltcbTextColorItemChange();
    void sltcbTextAreaColorItemChange();
    void sltcbDeviceIconItemChange();
    void sltcbDeviceColorItemChange();
    void sltleDeviceNameTextChange(const QString &text);
    void sltleDeviceRadiusTextChange(const QString &text);
    void sltleDeviceDirectionTextChange(const QString &text);
    void sltleDeviceAngleTextChange(const QString &text);
    void sltleEventAlertTextChange(const QString &text);
    void sltchEventAlertSelectChange(bool checked);
    void sltDirChangeByView(const qreal direction);
    void sltAngleChangeByView(const qreal angle);
    void sltPreferenceChange();

private:
    struct Row {
        QIvoraLabel *caption = nullptr;
        QIvoraLabel *colon = nullptr;
        QWidget *control = nullptr;
    };

    // The widgets, step by step in the order they are made.
    void build(const QString &title);
    QVBoxLayout *buildFrame(const QString &title, const QPalette &pal);
    void buildScrollArea(QVBoxLayout *stack, const QPalette &pal);
    UI::QVkScrollBar *makeScrollBar();
    void buildInformation();
    void buildControls();
    void buildCaptionRows();
    void buildButtonRow(QVBoxLayout *stack);
    void connectControls();
    void fillCombos();
    void clearItem();
    void loadItem(const tySpMapItem &item);
    void updateLayout();
    void refresh(const tySpMapItem &item);
    void fillCamera();
    void fillLinkMap();
    // The five info rows: model, address and MAC as given, then the item's
    // name and its group's name.
    void showInfo(const QString &model, const QString &address, const QString &mac,
                  const tySpMapItemGroup &group);
    // The item's group with its colour, and the label's text and area
    // colours from the description's text element.
    void selectGroupAndTextColors(const QDomDocument &doc, const QString &textPath);
    void fillEventAlert();
    bool isCamera() const;
    // The working description's element at path; its attribute writes are
    // then stored back with setAttributeAt.
    void setAttributeAt(const QString &path, const QString &attribute, const QString &value);
    QString attributeAt(const QString &path, const QString &attribute) const;
    // "cam/..." or "linkmap/..." by the working item's type.
    QString ownPath(const QString &tail) const;
    void selectColor(QIvoraCombobox *combo, const QColor &color);
    QIvoraLabel *makeLabel(const QString &text);
    QIvoraLineEdit *makeEdit(int bottom, int top, const QString &placeholder, int width);

    MapCommander *m_commander;
    QGlobalConfig *m_config;
    QString m_title;
    std::unique_ptr<st_map_item> m_item;
    std::unique_ptr<st_map_item_group> m_group;
    QMutex m_mutex;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;

    QWidget *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_buttonRow = nullptr;
    QIvoraLabel *m_info[5] = {};
    QFrame *m_separator = nullptr;
    QIvoraCombobox *m_groupCombo = nullptr;
    QIvoraCombobox *m_groupColorCombo = nullptr;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraCombobox *m_textColorCombo = nullptr;
    QIvoraCombobox *m_textAreaColorCombo = nullptr;
    QIvoraCombobox *m_iconCombo = nullptr;
    QIvoraCombobox *m_deviceColorCombo = nullptr;
    QWidget *m_alertRow = nullptr;
    QIvoraCheckBox *m_alertBox = nullptr;
    QIvoraLineEdit *m_alertEdit = nullptr;
    QIvoraLineEdit *m_radiusEdit = nullptr;
    QIvoraLineEdit *m_directionEdit = nullptr;
    QIvoraLineEdit *m_angleEdit = nullptr;
    DevicePropertyView *m_editor = nullptr;
    QIvoraButton *m_reset = nullptr;
    QIvoraButton *m_save = nullptr;
    // Form rows in the edit layout's order, then the three cone rows.
    QList<Row> m_rows;
    QList<Row> m_coneRows;
};
