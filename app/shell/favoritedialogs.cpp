#include "favoritedialogs.h"
#include "favoritecapture.h"
#include "mainpanel.h"
#include "ovviewer.h"

#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/widgetfactory.h>

#include <QGridLayout>
#include <QIntValidator>
#include <QMessageBox>
#include <QUuid>

namespace UI {

namespace {

const QString kSession = QStringLiteral("All");
const QString kLayout = QStringLiteral("Live_Layout");
const QString kSequence = QStringLiteral("Live_Layout_Seq");
const QString kStep = QStringLiteral("Live_Layout_Seq_Child");
constexpr int kDefaultDwell = 5;

QGlobalConfig *hub() { return QGlobalConfig::instance(); }

// An empty name keeps the dialog open.
bool nameMissing(QWidget *dialog, const QString &name)
{
    if (!name.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Information, QStringLiteral("insert favorite name"),
                    QStringLiteral("insert favorite name"), QMessageBox::Ok, dialog);
    box.exec();
    return true;
}

void takeLogin(FAVORITE_STRUCT &favorite)
{
    if (const TySpUserInfo user = favorites::loginUser()) {
        favorite.login_id = user->id;
        favorite.login_password = user->password;
    }
}

// A session record of every main panel of the main window.
TySpFavoriteInfo makeSession(const QString &name, bool isDefault)
{
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
    QFavoriteManager *manager = hub()->getFavoriteManager();
    for (ORVALITEV2::MainPanel *panel : Ovviewer::instance()->getMainPanels())
        if (panel && manager)
            favorite->panels << manager->makeFavoriteTab(*panel);
    takeLogin(*favorite);
    favorite->favorite_name = name;
    favorite->is_default = isDefault;
    favorite->type = kSession;
    if (manager)
        favorite->favorite_xml = manager->toSessionFavoriteXml(*favorite);
    return favorite;
}

// An empty name keeps the dialog open, and so does a favourite the hub
// refused to store; otherwise, a duplicate name included, it closes as
// accepted.
template <class Dialog>
void runOk(Dialog *dialog, const QString &typed, const TySpFavoriteInfo &loaded, bool &refused)
{
    if (nameMissing(dialog, typed))
        return;
    refused = false;
    if (loaded)
        dialog->updateFavorite();
    else
        dialog->createFavorite();
    if (!refused)
        dialog->accept();
}

// The title, body and button-row hooks run from the concrete constructor;
// then the standard wiring.
template <class Dialog>
void wire(Dialog *dialog, QIvoraLineEdit *nameEdit)
{
    QObject::connect(nameEdit, &QLineEdit::returnPressed, dialog->okButton(), &QAbstractButton::click);
    QObject::connect(dialog->closeButton(), &QAbstractButton::clicked, dialog, &Dialog::slotClickedBtnClose);
    QObject::connect(dialog->okButton(), &QAbstractButton::clicked, dialog, &Dialog::slotClickedBtnOk);
    QObject::connect(dialog->cancelButton(), &QAbstractButton::clicked, dialog, &Dialog::slotClickedBtnCancel);
}

} // namespace

// ---- session favourite

QAddFavoriteDialog::QAddFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel)
    : QBaseDialog(parent), m_sidePanel(sidePanel)
{
    initTitle();
    initBody();
    initButtons();
    wire(this, m_nameEdit);
}

QAddFavoriteDialog::~QAddFavoriteDialog() = default;

void QAddFavoriteDialog::initTitle() { buildStandardTitle(tr("Add Favorite")); }
void QAddFavoriteDialog::initButtons() { buildStandardButtons(); }

void QAddFavoriteDialog::initBody()
{
    m_nameEdit = favorites::addNameRow(m_bodyLayout, m_bodyWidget, m_skinObject);
    m_defaultCheck = createCheckBox(1, tr("Run as startup default"), 15, m_bodyWidget);
    m_defaultCheck->setFixedHeight(28);
    m_bodyLayout->addWidget(m_defaultCheck, 2, 1);
}

void QAddFavoriteDialog::setFavorite(TySpFavoriteInfo favorite, bool renameOnly)
{
    m_favorite = favorite;
    m_renameOnly = renameOnly;
    if (!m_favorite)
        return;
    m_nameEdit->setText(m_favorite->favorite_name);
    m_defaultCheck->setChecked(m_favorite->is_default);
    m_defaultCheck->setVisible(!renameOnly);
}

void QAddFavoriteDialog::slotClickedBtnOk()
{
    runOk(this, m_nameEdit->text(), m_favorite, m_storeRefused);
}

void QAddFavoriteDialog::createFavorite()
{
    const QString name = m_nameEdit->text().trimmed();
    if (favorites::isDuplicateName(this, m_skinObject, name, {}))
        return;
    TySpFavoriteInfo favorite = makeSession(name, m_defaultCheck->isChecked());
    if (favorite->is_default)
        favorites::clearOtherDefaults();
    if (!hub()->addFavorite(favorite, true)) {
        m_storeRefused = true;
        return;
    }
    emit signalCreateFavorite(favorite->favorite_key);
}

void QAddFavoriteDialog::updateFavorite()
{
    if (!m_favorite)
        return;
    const QString name = m_nameEdit->text();
    if (favorites::isDuplicateName(this, m_skinObject, name, m_favorite))
        return;
    if (!m_renameOnly) {
        const TySpFavoriteInfo fresh = makeSession(name, m_defaultCheck->isChecked());
        if (fresh->is_default)
            favorites::clearOtherDefaults();
        m_favorite->login_id = fresh->login_id;
        m_favorite->login_password = fresh->login_password;
        m_favorite->is_default = fresh->is_default;
        m_favorite->favorite_xml = fresh->favorite_xml;
        m_favorite->panels = fresh->panels;
    }
    m_favorite->favorite_name = name;
    hub()->saveFavorite(m_favorite->favorite_key);
}

// ---- layout favourite

QAddLayoutFavoriteDialog::QAddLayoutFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel)
    : QBaseDialog(parent), m_sidePanel(sidePanel)
{
    initTitle();
    initBody();
    initButtons();
    wire(this, m_nameEdit);
}

QAddLayoutFavoriteDialog::~QAddLayoutFavoriteDialog() = default;

void QAddLayoutFavoriteDialog::initTitle() { buildStandardTitle(tr("Add Layout")); }
void QAddLayoutFavoriteDialog::initButtons() { buildStandardButtons(); }

void QAddLayoutFavoriteDialog::initBody()
{
    m_nameEdit = favorites::addNameRow(m_bodyLayout, m_bodyWidget, m_skinObject);
}

void QAddLayoutFavoriteDialog::setFavorite(TySpFavoriteInfo favorite, bool renameOnly)
{
    m_favorite = favorite;
    m_renameOnly = renameOnly;
    if (m_favorite)
        m_nameEdit->setText(m_favorite->favorite_name);
}

void QAddLayoutFavoriteDialog::slotClickedBtnOk()
{
    runOk(this, m_nameEdit->text(), m_favorite, m_storeRefused);
}

void QAddLayoutFavoriteDialog::createFavorite()
{
    const QString name = m_nameEdit->text().trimmed();
    if (favorites::isDuplicateName(this, m_skinObject, name, {}))
        return;
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
    takeLogin(*favorite);
    favorite->favorite_name = name;
    favorite->type = kLayout;
    // Without a display tab there is nothing to take.
    if (!favorites::captureLayout(m_sidePanel, name, kDefaultDwell, favorite->layout)
        || !hub()->getFavoriteManager()) {
        m_storeRefused = true;
        return;
    }
    favorite->favorite_xml = hub()->getFavoriteManager()->toLayoutFavoriteXml(*favorite);
    if (!hub()->addFavorite(favorite, true)) {
        m_storeRefused = true;
        return;
    }
    emit signalCreateFavorite(favorite->favorite_key);
}

void QAddLayoutFavoriteDialog::updateFavorite()
{
    if (!m_favorite)
        return;
    const QString name = m_nameEdit->text();
    if (favorites::isDuplicateName(this, m_skinObject, name, m_favorite))
        return;
    if (!m_renameOnly) {
        FAVORITE_STRUCT fresh;
        fresh.login_id = m_favorite->login_id;
        fresh.login_password = m_favorite->login_password;
        fresh.favorite_name = name;
        fresh.type = kLayout;
        if (!favorites::captureLayout(m_sidePanel, name, kDefaultDwell, fresh.layout)
            || !hub()->getFavoriteManager()) {
            m_storeRefused = true;
            return;
        }
        m_favorite->is_default = false;
        m_favorite->favorite_xml = hub()->getFavoriteManager()->toLayoutFavoriteXml(fresh);
        m_favorite->panels.clear();
        m_favorite->layout = fresh.layout;
        m_favorite->sequence_items.clear();
    }
    m_favorite->favorite_name = name;
    hub()->saveFavorite(m_favorite->favorite_key);
}

// ---- layout sequence

QAddLayoutSequenceFavoriteDialog::QAddLayoutSequenceFavoriteDialog(QWidget *parent,
                                                                   QVkSidePanel *sidePanel)
    : QBaseDialog(parent), m_sidePanel(sidePanel)
{
    initTitle();
    initBody();
    initButtons();
    wire(this, m_nameEdit);
}

QAddLayoutSequenceFavoriteDialog::~QAddLayoutSequenceFavoriteDialog() = default;

void QAddLayoutSequenceFavoriteDialog::initTitle() { buildStandardTitle(tr("Add Layout Sequence")); }
void QAddLayoutSequenceFavoriteDialog::initButtons() { buildStandardButtons(); }

void QAddLayoutSequenceFavoriteDialog::initBody()
{
    m_nameEdit = favorites::addNameRow(m_bodyLayout, m_bodyWidget, m_skinObject);
}

void QAddLayoutSequenceFavoriteDialog::setFavorite(TySpFavoriteInfo favorite, bool renameOnly)
{
    m_favorite = favorite;
    m_renameOnly = renameOnly;
    if (m_favorite)
        m_nameEdit->setText(m_favorite->favorite_name);
}

void QAddLayoutSequenceFavoriteDialog::slotClickedBtnOk()
{
    runOk(this, m_nameEdit->text(), m_favorite, m_storeRefused);
}

void QAddLayoutSequenceFavoriteDialog::createFavorite()
{
    const QString name = m_nameEdit->text().trimmed();
    if (favorites::isDuplicateName(this, m_skinObject, name, {}))
        return;
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
    takeLogin(*favorite);
    favorite->favorite_name = name;
    favorite->type = kSequence;
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        favorite->favorite_xml = manager->toSequenceFavoriteXml(*favorite);
    if (!hub()->addFavorite(favorite, true)) {
        m_storeRefused = true;
        return;
    }
    emit signalCreateFavorite(favorite->favorite_key);
}

void QAddLayoutSequenceFavoriteDialog::updateFavorite()
{
    if (!m_favorite)
        return;
    const QString name = m_nameEdit->text();
    if (favorites::isDuplicateName(this, m_skinObject, name, m_favorite))
        return;
    m_favorite->favorite_name = name;
    if (!m_renameOnly) {
        takeLogin(*m_favorite);
        m_favorite->is_default = false;
        if (QFavoriteManager *manager = hub()->getFavoriteManager())
            m_favorite->favorite_xml = manager->toSequenceFavoriteXml(*m_favorite);
    }
    hub()->saveFavorite(m_favorite->favorite_key);
}

// ---- one step of a sequence

QAddLayoutSequenceChildeFavoriteDialog::QAddLayoutSequenceChildeFavoriteDialog(
    QWidget *parent, QVkSidePanel *sidePanel, FAVORITE_STRUCT *sequence)
    : QBaseDialog(parent), m_sidePanel(sidePanel), m_sequence(sequence)
{
    initTitle();
    initBody();
    initButtons();
    wire(this, m_nameEdit);
}

QAddLayoutSequenceChildeFavoriteDialog::~QAddLayoutSequenceChildeFavoriteDialog() = default;

void QAddLayoutSequenceChildeFavoriteDialog::initTitle() { buildStandardTitle(tr("Add Layout")); }
void QAddLayoutSequenceChildeFavoriteDialog::initButtons() { buildStandardButtons(); }

void QAddLayoutSequenceChildeFavoriteDialog::initBody()
{
    m_nameEdit = favorites::addNameRow(m_bodyLayout, m_bodyWidget, m_skinObject);
    QIvoraLabel *label = makeLabel(tr("Dwell(sec)"), m_bodyWidget, 8, 37);
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    m_dwellEdit = createLineEdit(4, QString(), m_bodyWidget);
    m_dwellEdit->setFixedHeight(28);
    m_dwellEdit->setMinimumWidth(208);
    m_dwellEdit->setPlaceholderText(QStringLiteral("5"));
    m_dwellEdit->setValidator(new QIntValidator(0, 86400, m_dwellEdit));
    m_bodyLayout->addWidget(label, 2, 0);
    m_bodyLayout->addWidget(m_dwellEdit, 2, 1);
}

void QAddLayoutSequenceChildeFavoriteDialog::setFavorite(TySpFavoriteInfo step, bool renameOnly)
{
    m_favorite = step;
    m_renameOnly = renameOnly;
    if (!m_favorite)
        return;
    m_nameEdit->setText(m_favorite->favorite_name);
    m_dwellEdit->setText(QStringLiteral("%1").arg(m_favorite->layout.dwellTime));
    m_dwellEdit->setEnabled(!renameOnly);
}

int QAddLayoutSequenceChildeFavoriteDialog::dwellSeconds() const
{
    const int seconds = m_dwellEdit->text().trimmed().toInt(nullptr, 10);
    return seconds == 0 ? kDefaultDwell : seconds;
}

void QAddLayoutSequenceChildeFavoriteDialog::slotClickedBtnOk()
{
    runOk(this, m_nameEdit->text(), m_favorite, m_storeRefused);
}

void QAddLayoutSequenceChildeFavoriteDialog::saveSequence()
{
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        m_sequence->favorite_xml = manager->toSequenceFavoriteXml(*m_sequence);
    hub()->saveFavorite(m_sequence->favorite_key);
}

void QAddLayoutSequenceChildeFavoriteDialog::createFavorite()
{
    if (!m_sequence)
        return;
    const QString name = m_nameEdit->text().trimmed();
    if (favorites::isDuplicateName(this, m_skinObject, name, {}))
        return;
    TySpFavoriteInfo step(new FAVORITE_STRUCT);
    takeLogin(*step);
    step->favorite_name = name;
    step->type = kStep;
    if (!favorites::captureLayout(m_sidePanel, name, dwellSeconds(), step->layout)) {
        m_storeRefused = true;
        return;
    }
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        step->favorite_xml = manager->toLayoutFavoriteXml(*step);
    step->favorite_key = QUuid::createUuid().toString();
    const int index = m_sequence->sequence_items.size();
    m_sequence->sequence_items.insert(index, step);
    saveSequence();
    emit signalCreateFavorite(m_sequence->favorite_key, index);
}

void QAddLayoutSequenceChildeFavoriteDialog::updateFavorite()
{
    if (!m_sequence || !m_favorite)
        return;
    const QString name = m_nameEdit->text();
    if (favorites::isDuplicateName(this, m_skinObject, name, m_favorite))
        return;
    if (m_renameOnly) {
        m_favorite->layout.name = name;
    } else {
        FAVORITE_STRUCT fresh;
        fresh.login_id = m_favorite->login_id;
        fresh.login_password = m_favorite->login_password;
        fresh.favorite_name = name;
        fresh.type = kStep;
        if (!favorites::captureLayout(m_sidePanel, name, dwellSeconds(), fresh.layout)) {
            m_storeRefused = true;
            return;
        }
        if (QFavoriteManager *manager = hub()->getFavoriteManager())
            m_favorite->favorite_xml = manager->toLayoutFavoriteXml(fresh);
        m_favorite->layout = fresh.layout;
    }
    m_favorite->favorite_name = name;
    saveSequence();
}

void QAddLayoutSequenceChildeFavoriteDialog::removeSequenceChild()
{
    if (!m_sequence || !m_favorite)
        return;
    QList<TySpFavoriteInfo> kept;
    for (const TySpFavoriteInfo &step : qAsConst(m_sequence->sequence_items))
        if (step && step->favorite_key != m_favorite->favorite_key)
            kept << step;
    m_sequence->sequence_items.clear();
    for (int i = 0; i < kept.size(); ++i)
        m_sequence->sequence_items.insert(i, kept.at(i));
    saveSequence();
}

} // namespace UI
