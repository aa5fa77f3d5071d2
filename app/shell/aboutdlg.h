// The about box: the program's icon, version, architecture and build date
// above the licence text "eula.txt" beside the program. The caller sets the
// four texts, then builds it once.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <memory>

class OvContainer;
class QFile;
class QLabel;
class QTextBrowser;
class QTextStream;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QVkScrollBar;
}

namespace ORVALITEV2 {

class TitlebarEx;

class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    AboutDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container, QString text);
    ~AboutDlg() override;

    // Builds the dialog from the texts; nothing without a container.
    void buildUi();
    // Where "eula.txt" is read from; empty means the program's folder (tests).
    static void setLicenceFolder(const QString &folder) { s_licenceFolder = folder; }

    TitlebarEx *titleBar() const { return m_titleBar; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *buildDateLabel() const { return m_buildDateLabel; }
    QTextBrowser *licenceView() const { return m_licenceView; }
    QColor backgroundColour() const { return m_backgroundColour; }

    QString versionText;
    QString architectureText;
    QString iconPath;
    QString buildDateText;

public slots:
    void moveWindow(QPoint pt);
    void closeWindow();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TitlebarEx *m_titleBar = nullptr;
    OvContainer *m_windowContainer;
    GUI_SKIN::CSkinEntry *m_skinObject = nullptr;
    std::unique_ptr<QFile> m_eulaFile;
    std::unique_ptr<QTextStream> m_eulaStream;
    QColor m_backgroundColour;
    UI::QVkScrollBar *m_scrollBar = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_buildDateLabel = nullptr;
    QTextBrowser *m_licenceView = nullptr;
    static inline QString s_licenceFolder;
};

} // namespace ORVALITEV2
