// The dialogs that make a map (a name, an optional map group and a picture
// chosen with a file dialog or dropped from the desktop) and a map group.
// They report the new record; the map tree stores it.
#pragma once

#include <dialogs/basedialog.h>
#include <widgets/pixmapwidget.h>

#include "mapmetatypes.h"

#include <QPixmap>
#include <QStringList>

class QIvoraButton;
class QIvoraCombobox;
class QIvoraLabel;
class QIvoraLineEdit;
class QMimeData;

// The drop area of "Add Map": reports the local files of a desktop drop.
class ImageDropWidget : public UI::PixmapWidget
{
    Q_OBJECT

public:
    explicit ImageDropWidget(QWidget *parent = nullptr);

    // The local file paths of a drop's URLs, in order, with forward slashes;
    // a URL without a local file gives an empty path.
    static QStringList localPaths(const QMimeData *data);

signals:
    void sigImageDrop(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public:
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

private:
    QPixmap m_picture;
};

class AddMapDialog : public UI::QStandardDialog
{
    Q_OBJECT

public:
    explicit AddMapDialog(const tySpMap &map, QWidget *parent = nullptr);

    void setMapGroups(const QList<tySpMapGroup> &groups, const QString &selectedKey);
    // The picture path; the dialog shows what it loads.
    void setImagePath(const QString &path);

    QIvoraCombobox *groupCombo() const { return m_groupCombo; }
    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraLineEdit *imagePathEdit() const { return m_pathEdit; }
    ImageDropWidget *dropArea() const { return m_dropArea; }
    bool hintShown() const;
    QPixmap imagePixmap() const { return m_pixmap; }

signals:
    void sigCreateMap(tySpMap spMap);

public slots:
    void slotClickedBtnOk() override;
    void slotClickedBtnImage();
    void sltImageDrop(const QStringList &paths);

protected:
    void initBody() override;

private:
    QIvoraCombobox *m_groupCombo = nullptr;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraLineEdit *m_pathEdit = nullptr;
    QIvoraButton *m_imageButton = nullptr;
    ImageDropWidget *m_dropArea = nullptr;
    QIvoraButton *m_hintIcon = nullptr;
    QIvoraLabel *m_hintLabel = nullptr;
    QPixmap m_pixmap;
};

class AddMapGroupDialog : public UI::QStandardDialog
{
    Q_OBJECT

public:
    explicit AddMapGroupDialog(const tySpMapGroup &parentGroup, QWidget *parent = nullptr);

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }

signals:
    void sigCreateMapGroup(tySpMapGroup spMapGroup);

public slots:
    void slotClickedBtnOk() override;

protected:
    void initBody() override;

private:
    tySpMapGroup m_parentGroup;
    QIvoraLineEdit *m_nameEdit = nullptr;
};
