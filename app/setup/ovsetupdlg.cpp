#include "ovsetupdlg.h"

#include "setupcontext.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/titlebar.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QSpacerItem>

OvSetupDlg::OvSetupDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container,
                       QGlobalConfig *config)
    : QDialog(parent, flags), m_container(container), m_config(config)
{
    // The pages and dialogs of this window take the skin and the working
    // copy from here.
    SetupContext *context = SetupContext::instance();
    context->owner = container;
    context->skin = container && container->skin() ? container->skin()
                    : config                       ? config->getSkin()
                                                   : nullptr;
    context->config = config;
    initUI();
}

OvSetupDlg::~OvSetupDlg() = default;

void OvSetupDlg::initUI()
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    GUI_SKIN::CSkinEntry *skin = m_config ? m_config->getSkin() : nullptr;
    if (!skin)
        skin = QGlobalConfig::instance()->getSkin();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_titleBar = new UI::Titlebar(this, m_container, UI::Titlebar::CloseOnly | UI::Titlebar::TitleLabel);
    m_titleBar->setTitle(tr("Setup"));
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (skin) {
        m_titleBar->setFixedHeight(skin->get_coordinate_size(50));
        if (QFont *font = skin->get_font(23))
            m_titleBar->setTitleFont(*font);
    }
    m_titleBar->setContentsMargins(30, 0, 0, 0);
    m_titleBar->setBorderless(true);
    layout->addWidget(m_titleBar);
    layout->addSpacing(10);
    // The tabs come here.
    auto *body = new QWidget(this);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(body);

    auto *buttonRow = new QWidget(this);
    buttonRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonRow->setFixedHeight(50);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(20, 8, 20, 8);
    buttons->setSpacing(8);
    buttons->addSpacerItem(new QSpacerItem(10, 50, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_closeButton = createButton(1, 134, 34, tr("Close"), 68, kImageButton, this);
    m_closeButton->setToolTip(QStringLiteral("Close"), 3000);
    buttons->addWidget(m_closeButton);
    layout->addWidget(buttonRow);
    connect(m_closeButton, &QIvoraButton::clicked, this, &OvSetupDlg::closeWindow);

    if (skin)
        resize(skin->get_coordinate_size(31), skin->get_coordinate_size(32) - 7);
}

void OvSetupDlg::closeWindow()
{
    emit signalClose();
}

void OvSetupDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
