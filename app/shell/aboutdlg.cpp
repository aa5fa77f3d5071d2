/*
 * Draws a frameless about box in two stages: the constructor keeps the container and version text,
 * and buildUi later makes the widgets, so the public text fields must be filled before that call.
 * Colours and fonts come from the container's skin, and a missing font or text colour leaves the
 * widget's own look. The title bar sends its drags to moveWindow, which shifts the window itself,
 * as there is no system frame.
 */
#include "aboutdlg.h"

#include "titlebarex.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/vkscrollbar.h>
#include <widgets/dialogkeys.h>

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

namespace ORVALITEV2 {

namespace {
QColor definedColour(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    // A missing skin or entry gives an invalid colour, which setWindowText and the licence palette
    // skip.
    QColor *colour = skin ? skin->get_define_color(id) : nullptr;
    return colour ? *colour : QColor();
}

void applyFont(QWidget *widget, GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    if (QFont *font = skin ? skin->get_font(id) : nullptr)
        widget->setFont(*font);
}

void setWindowText(QWidget *widget, const QColor &colour)
{
    if (!colour.isValid())
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, colour);
    widget->setPalette(palette);
}
} // namespace

AboutDlg::AboutDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container, QString text)
    : QDialog(parent, flags), versionText(std::move(text)), m_windowContainer(container)
{
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::buildUi()
{
    // The title bar doubles as the mark that the dialog is built, so a second call changes
    // nothing.
    if (!m_windowContainer || m_titleBar)
        return;
    m_skinObject = m_windowContainer->skin();
    // This replaces the flags given to the constructor. It belongs before the dialog is shown,
    // since Qt hides a visible window whose flags change.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);

    if (!m_scrollBar) {
        m_scrollBar = new UI::QVkScrollBar(Qt::Vertical, this);
        UI::dressScrollBar(m_scrollBar, m_skinObject, 0);
    }

    const QString folder = s_licenceFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : s_licenceFolder;
    auto file = std::make_unique<QFile>(folder + QStringLiteral("/eula.txt"));
    // The stream reads through a bare pointer to the file. The file is declared first in the
    // class, so it is destroyed after the stream. A file that can't be opened leaves both members
    // null.
    if (file->open(QIODevice::ReadOnly)) {
        m_eulaFile = std::move(file);
        m_eulaStream = std::make_unique<QTextStream>(m_eulaFile.get());
        // Set before reading, so the decoding doesn't depend on the system's locale.
        m_eulaStream->setCodec("UTF-8");
    }

    m_backgroundColour = definedColour(m_skinObject, GUI_SKIN::kColorPanel);

    m_titleBar = new TitlebarEx(this, m_windowContainer, 36);
    connect(m_titleBar, &UI::Titlebar::movePosition, this, &AboutDlg::moveWindow);
    m_titleBar->setTitle(tr("About"));
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *outer = new QVBoxLayout;
    outer->setObjectName(QStringLiteral("About vlayout"));
    outer->setContentsMargins(0, 0, 0, 3);
    outer->setAlignment(Qt::AlignTop);
    outer->setSpacing(0);
    outer->addWidget(m_titleBar);

    auto *logoRow = new QHBoxLayout;
    logoRow->setObjectName(QStringLiteral("logo hlayout"));
    logoRow->setContentsMargins(20, 5, 20, 0);
    logoRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *logo = new QLabel(this);
    const QString icon = iconPath.isEmpty()
                             ? QStringLiteral(":/OrvaliteV2/images/vkt_icon_256.ico")
                             : iconPath;
    logo->setPixmap(QIcon(icon).pixmap(45, 45));
    logoRow->addWidget(logo);
    logoRow->addSpacing(20);
    // "2.1" with "x64" shows as "2.1  x64"; with no architecture the two spaces are dropped too.
    m_versionLabel = new QLabel(architectureText.isEmpty()
                                    ? versionText
                                    : versionText + QStringLiteral("  ") + architectureText,
                                this);
    applyFont(m_versionLabel, m_skinObject, GUI_SKIN::kFontConnectionCaption);
    setWindowText(m_versionLabel, definedColour(m_skinObject, GUI_SKIN::kColorBright));
    logoRow->addWidget(m_versionLabel);
    logoRow->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_buildDateLabel = new QLabel(buildDateText, this);
    applyFont(m_buildDateLabel, m_skinObject, GUI_SKIN::kFontConnectionCaption);
    setWindowText(m_buildDateLabel, definedColour(m_skinObject, GUI_SKIN::kColorBright));
    logoRow->addWidget(m_buildDateLabel);
    outer->addLayout(logoRow);

    auto *eulaRow = new QHBoxLayout;
    eulaRow->setObjectName(QStringLiteral("eula hlayout"));
    eulaRow->setContentsMargins(20, 5, 20, 20);
    m_licenceView = new QTextBrowser(this);
    // Without the file the view stays empty and the dialog is still built.
    if (m_eulaStream)
        m_licenceView->setPlainText(m_eulaStream->readAll());
    // Qt deletes the view's own bar here and takes over this one.
    m_licenceView->setVerticalScrollBar(m_scrollBar);
    m_licenceView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_licenceView->setFrameShape(QFrame::StyledPanel);
    QPalette palette = m_licenceView->palette();
    const struct {
        QPalette::ColorRole role;
        quint16 id;
    } roles[] = {{QPalette::Base, 10}, {QPalette::Text, 8}, {QPalette::Highlight, 9},
                 {QPalette::Window, 10}};
    // Colours are applied one by one, so a skin lacking some of them changes just the roles it
    // defines.
    for (const auto &r : roles)
        if (const QColor colour = definedColour(m_skinObject, r.id); colour.isValid())
            palette.setColor(QPalette::All, r.role, colour);
    m_licenceView->setPalette(palette);
    applyFont(m_licenceView, m_skinObject, GUI_SKIN::kFontConnectionCaption);
    eulaRow->addWidget(m_licenceView);
    outer->addLayout(eulaRow);
    setLayout(outer);

    // Without a skin the size is left to the layout.
    if (m_skinObject)
        setFixedSize(m_skinObject->get_coordinate_size(GUI_SKIN::kSizeAboutWidth),
                     m_skinObject->get_coordinate_size(GUI_SKIN::kSizeAboutHeight));
}

void AboutDlg::moveWindow(QPoint pt)
{
    // The argument is an offset, not a target: from (100, 50), an offset of (5, -3) leads to (105,
    // 47).
    move(pos() + pt);
}

void AboutDlg::closeWindow()
{
    close();
}

void AboutDlg::keyPressEvent(QKeyEvent *event)
{
    // QDialog rejects on Escape by default, so keys that swallowClosingKey takes are kept from it.
    if (!UI::swallowClosingKey(event))
        QDialog::keyPressEvent(event);
}

void AboutDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColour);
}

} // namespace ORVALITEV2
