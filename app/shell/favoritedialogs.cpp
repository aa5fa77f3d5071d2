/*
 * Names, captures and stores four kinds of favourites. Each concrete constructor calls build,
 * setFavorite may then load a record, and OK runs createFavorite or updateFavorite depending on
 * whether one is loaded. These check the name, gather the content and its XML, and pass the record
 * to the hub, or a step to its parent sequence, which is saved as a whole. m_storeRefused is how
 * they tell the OK handler to keep the dialog open.
 */
#include "favoritedialogs.h"
#include "favoritecapture.h"
#include "mainpanel.h"
#include "ovviewer.h"

#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <skin/skinids.h>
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

// These strings are kept in the records' type field, and clearOtherDefaults compares the first
// three literally to choose an XML writer, so both places must change together.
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
    // Without a logged-in user the login fields keep what they had.
    if (const TySpUserInfo user = favorites::loginUser()) {
        favorite.login_id = user->id;
        favorite.login_password = user->password;
    }
}

// A new record of type named name, with the logged-in user's login.
TySpFavoriteInfo newRecord(const QString &name, const QString &type)
{
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
    takeLogin(*favorite);
    favorite->favorite_name = name;
    favorite->type = type;
    return favorite;
}

// A layout record to store in place of loaded: its login, the new name
// and type, and (once captured) the layout on screen.
FAVORITE_STRUCT freshLayout(const FAVORITE_STRUCT &loaded, const QString &name,
                            const QString &type)
{
    // The capture goes into this separate record, so the loaded one is still unchanged if the
    // capture fails.
    FAVORITE_STRUCT fresh;
    fresh.login_id = loaded.login_id;
    fresh.login_password = loaded.login_password;
    fresh.favorite_name = name;
    fresh.type = type;
    return fresh;
}

// A session record of every main panel of the main window.
TySpFavoriteInfo makeSession(const QString &name, bool isDefault)
{
    TySpFavoriteInfo favorite = newRecord(name, kSession);
    QFavoriteManager *manager = hub()->getFavoriteManager();
    // Panels can only be converted by the favourite manager; without one the session record stays
    // without panels and XML.
    for (ORVALITEV2::MainPanel *panel : Ovviewer::instance()->getMainPanels())
        if (panel && manager)
            favorite->panels << manager->makeFavoriteTab(*panel);
    favorite->is_default = isDefault;
    // Written last, because the text is made from the record as it stands, with panels and flag
    // already filled in.
    if (manager)
        favorite->favorite_xml = manager->toSessionFavoriteXml(*favorite);
    return favorite;
}

} // namespace

// ---- what the four share

QFavoriteDialogBase::QFavoriteDialogBase(QWidget *parent, QVkSidePanel *sidePanel,
                                         const QString &title)
    : QStandardDialog(parent, title), m_sidePanel(sidePanel)
{
}

void QFavoriteDialogBase::build()
{
    // Runs initBody, which is virtual. During the base constructor a call would reach only the
    // base version, so each concrete constructor calls build itself. The name field and the OK
    // button connected below exist only after this step.
    assemble();
    connect(m_nameEdit, &QLineEdit::returnPressed, okButton(), &QAbstractButton::click);
}

void QFavoriteDialogBase::initBody()
{
    m_nameEdit = favorites::addNameRow(m_bodyLayout, m_bodyWidget, m_skinObject);
}

void QFavoriteDialogBase::setFavorite(TySpFavoriteInfo favorite, bool renameOnly)
{
    m_favorite = favorite;
    m_renameOnly = renameOnly;
    // A null record leaves the fields as they are, and OK will then create a new favourite.
    if (!m_favorite)
        return;
    m_nameEdit->setText(m_favorite->favorite_name);
    showFavorite();
}

bool QFavoriteDialogBase::takeNewName(QString *name)
{
    *name = m_nameEdit->text().trimmed();
    // The empty record marks the name as new, so a match with any allowed favourite counts.
    return !favorites::isDuplicateName(this, m_skinObject, *name, {});
}

bool QFavoriteDialogBase::takeChangedName(QString *name)
{
    if (!m_favorite)
        return false;
    *name = m_nameEdit->text();
    return !favorites::isDuplicateName(this, m_skinObject, *name, m_favorite);
}

bool QFavoriteDialogBase::captureInto(const QString &name, int dwellSeconds,
                                      FAVORITE_LAYOUT &layout)
{
    // Sets the flag on success as well as on failure, so the latest attempt decides whether the
    // dialog stays open.
    m_storeRefused = !favorites::captureLayout(m_sidePanel, name, dwellSeconds, layout);
    return !m_storeRefused;
}

bool QFavoriteDialogBase::addToHub(const TySpFavoriteInfo &favorite)
{
    m_storeRefused = !hub()->addFavorite(favorite, true);
    return !m_storeRefused;
}

void QFavoriteDialogBase::slotClickedBtnOk()
{
    if (nameMissing(this, m_nameEdit->text()))
        return;
    // Reset on each press, or a refusal from an earlier try would keep the dialog open after a
    // good one. A duplicate name makes the calls below return without setting the flag, so the
    // dialog closes with nothing stored.
    m_storeRefused = false;
    if (m_favorite)
        updateFavorite();
    else
        createFavorite();
    if (!m_storeRefused)
        accept();
}

// ---- session favourite

QAddFavoriteDialog::QAddFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel)
    : QFavoriteDialogBase(parent, sidePanel, tr("Add Favorite"))
{
    build();
}

void QAddFavoriteDialog::initBody()
{
    // The base version must run first: it fills rows 0 and 1 with the name and a gap, and the
    // check box goes under the field in row 2.
    QFavoriteDialogBase::initBody();
    m_defaultCheck = createCheckBox(1, tr("Run as startup default"), GUI_SKIN::kColorBright, m_bodyWidget);
    m_defaultCheck->setFixedHeight(28);
    m_bodyLayout->addWidget(m_defaultCheck, 2, 1);
}

void QAddFavoriteDialog::showFavorite()
{
    m_defaultCheck->setChecked(m_favorite->is_default);
    // Hidden for a rename, since updateFavorite does not read the box then.
    m_defaultCheck->setVisible(!m_renameOnly);
}

void QAddFavoriteDialog::createFavorite()
{
    QString name;
    if (!takeNewName(&name))
        return;
    TySpFavoriteInfo favorite = makeSession(name, m_defaultCheck->isChecked());
    // The old defaults go before the new record joins the hub; in the other order the new record's
    // flag would be cleared too.
    if (favorite->is_default)
        favorites::clearOtherDefaults();
    if (addToHub(favorite))
        emit signalCreateFavorite(favorite->favorite_key);
}

void QAddFavoriteDialog::updateFavorite()
{
    QString name;
    if (!takeChangedName(&name))
        return;
    if (!m_renameOnly) {
        // Takes the session on screen again into a separate record, then copies its parts over.
        // The loaded record keeps its key, so the save below updates the same favourite.
        const TySpFavoriteInfo fresh = makeSession(name, m_defaultCheck->isChecked());
        // This may also clear the flag and rewrite the XML of the loaded record, so both are
        // copied from the fresh one only afterwards.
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
    : QFavoriteDialogBase(parent, sidePanel, tr("Add Layout"))
{
    build();
}

void QAddLayoutFavoriteDialog::createFavorite()
{
    QString name;
    if (!takeNewName(&name))
        return;
    TySpFavoriteInfo favorite = newRecord(name, kLayout);
    // Without a display tab there is nothing to take.
    QFavoriteManager *manager = hub()->getFavoriteManager();
    // captureInto sets the refusal flag by itself, but a missing manager does not, so the flag is
    // set by hand for both cases.
    if (!captureInto(name, kDefaultDwell, favorite->layout) || !manager) {
        m_storeRefused = true;
        return;
    }
    favorite->favorite_xml = manager->toLayoutFavoriteXml(*favorite);
    if (addToHub(favorite))
        emit signalCreateFavorite(favorite->favorite_key);
}

void QAddLayoutFavoriteDialog::updateFavorite()
{
    QString name;
    if (!takeChangedName(&name))
        return;
    if (!m_renameOnly) {
        FAVORITE_STRUCT fresh = freshLayout(*m_favorite, name, kLayout);
        QFavoriteManager *manager = hub()->getFavoriteManager();
        // Returning here leaves the loaded record untouched, name included, and the dialog open
        // for another try.
        if (!captureInto(name, kDefaultDwell, fresh.layout) || !manager) {
            m_storeRefused = true;
            return;
        }
        // A layout favourite has no default flag, panels or steps, so these are reset when the new
        // layout is taken over.
        m_favorite->is_default = false;
        m_favorite->favorite_xml = manager->toLayoutFavoriteXml(fresh);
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
    : QFavoriteDialogBase(parent, sidePanel, tr("Add Layout Sequence"))
{
    build();
}

void QAddLayoutSequenceFavoriteDialog::createFavorite()
{
    QString name;
    if (!takeNewName(&name))
        return;
    TySpFavoriteInfo favorite = newRecord(name, kSequence);
    // A new sequence starts without steps; the step dialog adds them later. Without a manager it
    // is still stored, just without XML.
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        favorite->favorite_xml = manager->toSequenceFavoriteXml(*favorite);
    if (addToHub(favorite))
        emit signalCreateFavorite(favorite->favorite_key);
}

void QAddLayoutSequenceFavoriteDialog::updateFavorite()
{
    QString name;
    if (!takeChangedName(&name))
        return;
    // The name is set first because the XML below is made from this record itself, not from a
    // separate fresh one.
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
    : QFavoriteDialogBase(parent, sidePanel, tr("Add Layout")), m_sequence(sequence)
{
    build();
}

void QAddLayoutSequenceChildeFavoriteDialog::initBody()
{
    QFavoriteDialogBase::initBody();
    QIvoraLabel *label = makeLabel(tr("Dwell(sec)"), m_bodyWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell);
    label->setFixedHeight(28);
    label->setMinimumWidth(68);
    m_dwellEdit = createLineEdit(4, QString(), m_bodyWidget);
    m_dwellEdit->setFixedHeight(28);
    m_dwellEdit->setMinimumWidth(208);
    // Shows the value that an empty field stands for; keep it equal to kDefaultDwell.
    m_dwellEdit->setPlaceholderText(QStringLiteral("5"));
    // Accepts whole seconds up to 86400, which is 24 hours. The validator belongs to the field and
    // is deleted with it.
    m_dwellEdit->setValidator(new QIntValidator(0, 86400, m_dwellEdit));
    m_bodyLayout->addWidget(label, 2, 0);
    m_bodyLayout->addWidget(m_dwellEdit, 2, 1);
}

void QAddLayoutSequenceChildeFavoriteDialog::showFavorite()
{
    m_dwellEdit->setText(QStringLiteral("%1").arg(m_favorite->layout.dwellTime));
    // A rename does not read the dwell time, so the field is shown but locked.
    m_dwellEdit->setEnabled(!m_renameOnly);
}

int QAddLayoutSequenceChildeFavoriteDialog::dwellSeconds() const
{
    // toInt gives 0 for text it cannot read, so the one test below covers an empty field, a bad
    // number and a typed 0. For example, "12" gives 12 and "" gives 5.
    const int seconds = m_dwellEdit->text().trimmed().toInt(nullptr, 10);
    return seconds == 0 ? kDefaultDwell : seconds;
}

void QAddLayoutSequenceChildeFavoriteDialog::saveSequence()
{
    // Steps are not saved on their own: the parent's XML is rebuilt from its current steps and the
    // parent is saved under its key. Call this after every change to a step or to the list.
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        m_sequence->favorite_xml = manager->toSequenceFavoriteXml(*m_sequence);
    hub()->saveFavorite(m_sequence->favorite_key);
}

void QAddLayoutSequenceChildeFavoriteDialog::createFavorite()
{
    if (!m_sequence)
        return;
    QString name;
    if (!takeNewName(&name))
        return;
    TySpFavoriteInfo step = newRecord(name, kStep);
    if (!captureInto(name, dwellSeconds(), step->layout))
        return;
    if (QFavoriteManager *manager = hub()->getFavoriteManager())
        step->favorite_xml = manager->toLayoutFavoriteXml(*step);
    // The step does not go through addToHub, so it gets its key here. removeSequenceChild relies
    // on that key to tell steps apart.
    step->favorite_key = QUuid::createUuid().toString();
    // Steps are numbered from 0 without gaps, so the size is the next free position: after steps
    // 0, 1 and 2 the new one gets 3. Listeners receive this index together with the sequence's
    // key.
    const int index = m_sequence->sequence_items.size();
    m_sequence->sequence_items.insert(index, step);
    saveSequence();
    emit signalCreateFavorite(m_sequence->favorite_key, index);
}

void QAddLayoutSequenceChildeFavoriteDialog::updateFavorite()
{
    QString name;
    if (!m_sequence || !takeChangedName(&name))
        return;
    if (m_renameOnly) {
        // The layout carries its own copy of the name, so a rename has to change both.
        m_favorite->layout.name = name;
    } else {
        FAVORITE_STRUCT fresh = freshLayout(*m_favorite, name, kStep);
        if (!captureInto(name, dwellSeconds(), fresh.layout))
            return;
        if (QFavoriteManager *manager = hub()->getFavoriteManager())
            m_favorite->favorite_xml = manager->toLayoutFavoriteXml(fresh);
        // Copied only after the capture succeeded. The loaded record must be one of the sequence's
        // own steps, because saveSequence writes the sequence and not m_favorite.
        m_favorite->layout = fresh.layout;
    }
    m_favorite->favorite_name = name;
    saveSequence();
}

void QAddLayoutSequenceChildeFavoriteDialog::removeSequenceChild()
{
    if (!m_sequence || !m_favorite)
        return;
    // The remaining steps are collected in order and numbered again from 0, which keeps the size
    // usable as the next index in createFavorite. Removing step 1 of 0, 1 and 2 leaves 0 and 1,
    // the old step 2 becoming 1. Null entries are dropped as well.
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
