// The hardware decoder's dialogs: at which output channel dropped cameras
// start, and the file browser of its SD card and USB storage.
#pragma once

#include <database/records.h>
#include <dialogs/basedialog.h>
#include <session/decfileentry.h>
#include <widgets/pixmapwidget.h>

#include <QList>
#include <QMap>

class QIvoraCombobox;
class QSignalMapper;
class QStackedWidget;
class QStandardItem;
class QHBoxLayout;
class QVBoxLayout;

class DecoderChannelAssignDlg : public UI::QStandardDialog
{
    Q_OBJECT

public:
    DecoderChannelAssignDlg(int channelCount, QWidget *parent = nullptr);
    ~DecoderChannelAssignDlg() override;

    // Recorders bring their cameras; each camera record is taken once.
    void setDeviceList(const QList<TySpDeviceInfo> &devices);
    // At most one camera per decoder channel.
    QList<TySpDeviceInfo> getDeviceList() const;
    // The chosen channel counted from 0; 1 without a choice.
    int getStartChannel() const;
    QIvoraCombobox *channelBox() const { return m_channels; }

protected:
    void initBody() override;

private:
    int m_channelCount;
    QList<TySpDeviceInfo> m_devices;
    QIvoraCombobox *m_channels = nullptr;
};

namespace UI {

class VkDECFileTreeView;

// One storage of the decoder: its listing, folder by folder.
class QDECLoadPage : public PixmapWidget
{
    Q_OBJECT

public:
    // root: "/mmc" or "/usb".
    QDECLoadPage(const QString &root, TySpDeviceInfo device, QWidget *parent);
    ~QDECLoadPage() override;

    QString root() const { return m_root; }
    void searchRoot();
    QList<DEC_FILE_ENTRY> getSelectPath() const;
    VkDECFileTreeView *tree() const { return m_tree; }

    // A name the decoder reported that may go into a command or a path.
    static bool isUsableName(const QString &name);

public slots:
    void sltSubSearch(const QList<QStandardItem *> &lstParent);

private:
    DEC_FILE_ENTRIES list(const QByteArray &command) const;

    QString m_root;
    TySpDeviceInfo m_device;
    QVBoxLayout *m_layout;
    VkDECFileTreeView *m_tree;
};

class QDECLoadMMC : public QDECLoadPage
{
    Q_OBJECT

public:
    QDECLoadMMC(TySpDeviceInfo device, QWidget *parent)
        : QDECLoadPage(QStringLiteral("/mmc"), std::move(device), parent)
    {
    }
};

class QDECLoadUSB : public QDECLoadPage
{
    Q_OBJECT

public:
    QDECLoadUSB(TySpDeviceInfo device, QWidget *parent)
        : QDECLoadPage(QStringLiteral("/usb"), std::move(device), parent)
    {
    }
};

class QVkLabel;

class QDECLoadFileDialog : public QStandardDialog
{
    Q_OBJECT

public:
    QDECLoadFileDialog(TySpDeviceInfo device, QWidget *parent = nullptr);
    ~QDECLoadFileDialog() override;

    QString getFilePath() const { return m_filePath; }
    QDECLoadPage *page(int index) const;
    int currentPageIndex() const;

public slots:
    void slotMapper(int nIndex);
    void slotClickedBtnOk() override;

protected:
    void initBody() override;
    void initButtons() override;

private:
    TySpDeviceInfo m_device;
    QString m_filePath;
    PixmapWidget *m_leftPanel = nullptr;
    QMap<int, QVkLabel *> m_entries;
    QSignalMapper *m_mapper = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHBoxLayout *m_bodyRow = nullptr;
};

} // namespace UI
