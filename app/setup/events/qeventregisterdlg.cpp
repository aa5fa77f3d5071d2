/*
 * Page for editing the list of event policies: a search and button bar, a table of policies, and a
 * schedule grid that opens below it. setConfig stores the configuration, fills the table and keeps
 * a baseline copy of the list. Changes are found by comparing the configuration's current list
 * with that baseline, and applyChanges then moves the baseline forward. The grid follows the
 * table's current row and is handed the address of that policy's schedule. setConfig has to come
 * before adding, since the add slot does nothing without a configuration.
 */
#include "qeventregisterdlg.h"

#include "eventslog.h"
#include "qeventscheduletableview.h"
#include "qeventtblmodel.h"
#include "qeventtblview.h"

#include <config/globalconfig.h>
#include <setup/framework/setupcontext.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/vklabel.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QRegExp>

namespace {

constexpr int kScheduleWidth = 1216;
const QColor kLegendColor(89, 106, 119);

} // namespace

QEventRegisterDlg::QEventRegisterDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    // Replaces the flags passed to the constructor. With no window type among them, a dialog that
    // has a parent is embedded in it instead of opening as a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Closing destroys the dialog, so it must be created with new, and pointers to it end with the
    // close.
    setAttribute(Qt::WA_DeleteOnClose, true);

    m_topBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(0, 8, 0, 8);
    bar->setSpacing(0);
    m_search = createSearchWidget(1, tr("Search"), m_topBar);
    if (m_search)
        m_search->setFixedSize(340, 34);
    // Without the skin's button data the constructor ends here, before the table, schedule panel
    // and layout are made; the later methods therefore test those pointers.
    if (!m_skin || !m_skin->get_text_button_info(GUI_SKIN::kTextButtonNarrow))
        return;

    QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall);
    const QFontMetrics metrics(font ? *font : this->font());
    // The width comes from the translated text measured in the skin's font, so longer translations
    // get wider buttons.
    auto button = [&](const QString &text, quint32 image) {
        return createButton(4, buttonWidth(metrics.horizontalAdvance(text)), 34, text, image, kImageButton, m_topBar,
                            0);
    };
    m_addButton = button(tr("Add Event"), GUI_SKIN::kButtonSetupAdd);
    m_scheduleButton = button(tr("Schedule"), GUI_SKIN::kButtonSetupSchedule);
    m_deleteButton = button(tr("Delete"), GUI_SKIN::kButtonSetupDelete);
    if (m_search)
        bar->addWidget(m_search);
    // Takes up the spare width, which keeps the three buttons at the right edge.
    bar->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    bar->addWidget(m_addButton);
    bar->addSpacing(8);
    bar->addWidget(m_scheduleButton);
    bar->addSpacing(8);
    bar->addWidget(m_deleteButton);

    m_table = new QEventTblView(this, m_context->owner);
    connect(m_table, &QEventTblView::selectionHasChanged, this, &QEventRegisterDlg::slotEventTableViewChangeSelected);
    // Must follow the creation of m_table, which is handed to the grid inside.
    buildSchedulePanel();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 2);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_topBar);
    m_layout->addWidget(m_table);
    m_layout->addWidget(m_schedulePanel);
    m_schedulePanel->hide();

    if (m_search)
        connect(m_search, &QIvoraSearch::sigTextChanged, this, &QEventRegisterDlg::slotKeyboardSearch);
    connect(m_addButton, &QAbstractButton::clicked, this, &QEventRegisterDlg::slotClickedAddEventBtn);
    connect(m_scheduleButton, &QAbstractButton::clicked, this, &QEventRegisterDlg::slotClickedScheduleBtn);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &QEventRegisterDlg::slotClickedDeleteEventBtn);
}

QEventRegisterDlg::~QEventRegisterDlg() = default;

void QEventRegisterDlg::buildSchedulePanel()
{
    m_schedulePanel = new QWidget(this);
    // Of the 335 pixels, 14 are the top margin and 282 the grid, which leaves 39 for the legend.
    m_schedulePanel->setFixedSize(kScheduleWidth, 335);
    auto *column = new QVBoxLayout(m_schedulePanel);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(0);
    m_grid = new UI::QEventScheduleTableView(m_schedulePanel);
    m_grid->setFixedSize(kScheduleWidth, 282);
    m_grid->SetEventTableView(m_table);
    column->addWidget(m_grid);

    QFont *font = m_skin ? m_skin->get_font(GUI_SKIN::kFontSmall) : nullptr;
    auto picture = [this](quint32 id) {
        // The label is returned even when the skin has no such image, so the legend still gets a
        // valid widget.
        auto *label = new QLabel(m_schedulePanel);
        if (const GUI_SKIN::PIXIMG *image = m_skin ? m_skin->get_pixmap_image(id) : nullptr)
            if (image->pixmap)
                label->setPixmap(*image->pixmap);
        return label;
    };
    auto text = [&](const QString &shown) {
        auto *label = new UI::QVkLabel(shown, m_schedulePanel);
        label->setTextColor(kLegendColor);
        if (font)
            label->setFont(*font);
        return label;
    };
    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(0);
    legend->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    legend->addWidget(picture(GUI_SKIN::kPixmapScheduleOn));
    legend->addSpacing(5);
    legend->addWidget(text(tr("On")));
    legend->addSpacing(20);
    legend->addWidget(picture(GUI_SKIN::kPixmapScheduleOff));
    legend->addSpacing(5);
    legend->addWidget(text(tr("Off")));
    column->addLayout(legend);
}

void QEventRegisterDlg::setActive(bool) {}

int QEventRegisterDlg::setConfig(QGlobalConfig *config)
{
    if (!config)
        return -1;
    m_config = config;
    if (m_table)
        for (const TySpEventPolicy &policy : config->getEventPolicyList())
            if (policy)
                m_table->insertPolicyRow(-1, policy);
    // Taken only while empty, so a later call keeps the baseline of the first non-empty list.
    if (m_snapshot.isEmpty())
        m_snapshot = config->getEventPolicyListCopy();
    return 0;
}

TySpEventPolicy QEventRegisterDlg::findPolicyByKey(const QString &key) const
{
    for (const TySpEventPolicy &policy : m_snapshot)
        if (policy && policy->key == key)
            return policy;
    return TySpEventPolicy();
}

// Returns 1 for a difference, 0 for none; a null configuration counts as changed. Sizes are
// compared first, then each current policy is looked up by key. With three policies, deleting one
// and adding another leaves the size at 3, but the new key is not in the baseline, so the result
// is 1. Edits show up only if the baseline holds policy objects of its own.
int QEventRegisterDlg::isPolicyListChanged(QGlobalConfig *config) const
{
    if (!config)
        return 1;
    const QList<TySpEventPolicy> current = config->getEventPolicyList();
    if (current.size() != m_snapshot.size())
        return 1;
    for (const TySpEventPolicy &policy : current) {
        const TySpEventPolicy kept = findPolicyByKey(policy->key);
        if (!kept || !QGlobalConfig::isEqualEventPolicy(policy, kept))
            return 1;
    }
    return 0;
}

// Returns 1 when there was something to apply. It only renews the baseline, so later comparisons
// start from the present list.
int QEventRegisterDlg::applyChanges(QGlobalConfig *config, int)
{
    if (!config || isPolicyListChanged(config) != 1)
        return 0;
    m_snapshot = config->getEventPolicyListCopy();
    return 1;
}

TySpEventPolicy QEventRegisterDlg::currentPolicy() const
{
    if (!m_table)
        return TySpEventPolicy();
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || current.row() < 0 || current.column() < 0 || !current.model()
        || !m_table->proxyModel())
        return TySpEventPolicy();
    // The view's index counts filtered rows. If the search hides source rows 0 and 1, source row 2
    // is row 0 in the view, so it has to be mapped before the policy is read.
    const QModelIndex source = m_table->proxyModel()->mapToSource(current);
    return source.data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
}

void QEventRegisterDlg::slotKeyboardSearch(const QString &text)
{
    if (m_table && m_table->proxyModel())
        m_table->proxyModel()->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp));
}

void QEventRegisterDlg::slotEventTableViewChangeSelected(bool empty)
{
    qCDebug(lcSetupEvents) << "EventTable View Select Change!!" << empty;
    if (!m_table)
        return;
    if (empty) {
        m_table->clearSelection();
        // clearSelection leaves the current index alone; without this step currentPolicy would
        // still return the old row.
        m_table->setCurrentIndex(QModelIndex());
        if (m_grid)
            m_grid->setSchedule(nullptr);
        return;
    }
    const TySpEventPolicy policy = currentPolicy();
    // The grid receives an address inside the policy, and the local handle ends with this slot, so
    // the policy must be kept alive elsewhere while the grid shows it.
    if (policy && m_grid)
        m_grid->setSchedule(&policy->schedule);
}

void QEventRegisterDlg::slotClickedSearchFilterBtn() {}

void QEventRegisterDlg::slotClickedAddEventBtn()
{
    // A new policy needs at least one device in the configuration.
    if (!m_table || !m_config || m_config->getDeviceList(false).isEmpty())
        return;
    TySpEventPolicy policy(new EVENTPOLICY_STRUCT);
    policy->eventin_type = 20;
    policy->eventout_type = 0;
    policy->eventout_map.insert(QStringLiteral("PTZ_PRESET"), QStringLiteral("0"));
    m_config->addEventPolicy(policy, false);
    m_table->insertPolicyRow(-1, policy);
}

void QEventRegisterDlg::slotClickedScheduleBtn()
{
    if (!m_schedulePanel)
        return;
    // isHidden reports the panel's own state, so the toggle also works while the dialog itself is
    // not on screen.
    if (!m_schedulePanel->isHidden()) {
        if (m_grid)
            m_grid->setSchedule(nullptr);
        m_schedulePanel->hide();
        return;
    }
    m_schedulePanel->show();
    const TySpEventPolicy policy = currentPolicy();
    // Opening the panel loads the current row, because closing it had emptied the grid.
    if (policy && m_grid)
        m_grid->setSchedule(&policy->schedule);
}

void QEventRegisterDlg::slotClickedDeleteEventBtn()
{
    if (!m_table)
        return;
    m_table->deletePolicies();
}

void QEventRegisterDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}
