// The editing of custom layouts; the class comment is in the header.
#include "customlayouteditor.h"
#include "disppanel.h"
#include "panelslog.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>

namespace ORVALITEV2 {

namespace {

// Looks texts up under DispPanel, the context the action labels are marked with, rather than under
// this class's own name.
QString panelText(const char *text)
{
    return QCoreApplication::translate("ORVALITEV2::DispPanel", text);
}

} // namespace

CustomLayoutEditor::CustomLayoutEditor(DispPanel *panel) : m_panel(panel) {}

// The actions are also children of the panel, and deleting them here takes them off its child
// list. The editor therefore has to go before the panel destroys its children, or these pointers
// would dangle.
CustomLayoutEditor::~CustomLayoutEditor()
{
    delete m_menu;
    for (QAction *action : m_actions)
        delete action;
}

QAction *CustomLayoutEditor::action(int which) const
{
    return which >= 0 && which < ActionCount ? m_actions[size_t(which)] : nullptr;
}

// A set m_menu marks the work as done. Later calls return at once, so each action is connected
// once and a trigger does not run its slot twice.
void CustomLayoutEditor::createActions()
{
    if (m_menu)
        return;
    m_menu = new QVkMenu(m_panel);
    // The order must match the Action enum, because text i labels m_actions[i] and the connections
    // below pick the actions by enum value.
    const char *texts[] = {QT_TRANSLATE_NOOP("ORVALITEV2::DispPanel", "Merge"),
                           QT_TRANSLATE_NOOP("ORVALITEV2::DispPanel", "Unmerge"),
                           QT_TRANSLATE_NOOP("ORVALITEV2::DispPanel", "Save Layout"),
                           QT_TRANSLATE_NOOP("ORVALITEV2::DispPanel", "Cancel Layout")};
    for (int i = 0; i < ActionCount; ++i)
        m_actions[size_t(i)] = new QAction(panelText(texts[i]), m_panel);
    connect(m_actions[ActMerge], &QAction::triggered, this, &CustomLayoutEditor::slotActMerge);
    connect(m_actions[ActUnmerge], &QAction::triggered, this, &CustomLayoutEditor::slotActUnmerge);
    connect(m_actions[ActSaveLayout], &QAction::triggered, this, &CustomLayoutEditor::slotActSaveLayout);
    connect(m_actions[ActCancelLayout], &QAction::triggered, this, &CustomLayoutEditor::slotActCancelLayout);
}

void CustomLayoutEditor::slotCustomLayoutContextMenu(QMouseEvent *pEvent)
{
    QGlobalConfig *hub = m_panel->hub();
    if (!pEvent || !hub || !hub->isLoggedIn() || hub->isScreenLocked())
        return;
    createActions();
    // The menu is refilled on each use. The actions belong to the panel, not to the menu, so
    // emptying it leaves them alive to be added again.
    m_menu->clear();
    for (QAction *action : m_actions)
        m_menu->addAction(action);
    m_menu->setMinimumWidth(DispPanel::kLayoutMenuMinWidth);
    seams::popupMenu(m_menu, pEvent->globalPos());
}

// Opens an edit session: the edit buttons appear, the surface enters custom mode and the layout
// buttons are disabled. Saving and cancelling enable them again.
void CustomLayoutEditor::slotAddLayout()
{
    IPanelShell *shell = panelShell();
    if (shell)
        shell->showLayoutEditButtons(m_panel);
    if (m_panel->isSurfaceCreated())
        m_panel->GetDisplay()->SetEnableCustomLayout(true);
    if (shell)
        shell->setLayoutButtonEnabledAll(false);
}

// Opens the session as for a new layout, then loads the chosen one into the surface. The item is
// stored as the panel's current one because slotActSaveLayout() takes the name and the LayoutIndex
// of the record to change from it.
void CustomLayoutEditor::slotModifyLayout(CLayoutItem *pLayoutItem)
{
    if (!pLayoutItem)
        return;
    slotAddLayout();
    m_panel->setCurrentLayout(pLayoutItem->ViewLayout);
    if (m_panel->isSurfaceCreated())
        m_panel->GetDisplay()->SetViewLayout(m_panel->currentLayoutCode());
    m_panel->setCurrentLayoutItem(*pLayoutItem);
    if (IPanelShell *shell = panelShell())
        shell->setLayoutButtonEnabledAll(false);
}

// Merging and unmerging are one surface call with opposite flags; without a surface, or outside
// edit mode, neither does anything.
void CustomLayoutEditor::slotActMerge()
{
    CDizezarUda *surface = m_panel->isSurfaceCreated() ? m_panel->GetDisplay() : nullptr;
    if (surface && surface->IsEnableCustomLayout())
        surface->SetMerge(true);
}

void CustomLayoutEditor::slotActUnmerge()
{
    CDizezarUda *surface = m_panel->isSurfaceCreated() ? m_panel->GetDisplay() : nullptr;
    if (surface && surface->IsEnableCustomLayout())
        surface->SetMerge(false);
}

// Enabling the layout buttons again is left to the callers.
void CustomLayoutEditor::endEdit()
{
    if (m_panel->isSurfaceCreated())
        m_panel->GetDisplay()->SetEnableCustomLayout(false);
    if (IPanelShell *shell = panelShell())
        shell->hideLayoutEditButtons(m_panel);
}

// Asks for a name, lets the surface file the layout, writes its XML to the hub and then passes the
// result to the other panels. The order matters, since each step uses what the one before
// produced.
void CustomLayoutEditor::slotActSaveLayout()
{
    CDizezarUda *surface = m_panel->isSurfaceCreated() ? m_panel->GetDisplay() : nullptr;
    if (!surface || !surface->IsEnableCustomLayout())
        return;
    IPanelShell *shell = panelShell();
    QGlobalConfig *hub = m_panel->hub();
    if (!shell || !hub)
        return;
    // The code the surface edits: it starts editing from the 8 x 8 grid.
    int code = surface->GetViewLayout();
    m_panel->setCurrentLayout(code);
    // The code alone tells the cases apart: a new layout opens the dialog with an empty name and
    // no item, a changed one with its own.
    const bool isNew = code == DispPanel::kNewLayoutCode;
    CLayoutItem current = m_panel->currentLayoutItem();
    QDialog *dialog = shell->createSaveLayoutDialog(m_panel, isNew ? QString() : current.Name,
                                                    isNew ? nullptr : &current);
    if (!dialog)
        return;
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The dialog has to outlive its closing, because the name is read from it afterwards and it is
    // deleted by hand at the end.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus();
    if (seams::runModal(dialog) == QDialog::Accepted) {
        const QString name = shell->layoutNameOf(dialog);
        surface->SaveLayout(code, name, true);
        // A new layout is filed by the surface under a free code of its own.
        code = surface->GetViewLayout();
        m_panel->setCurrentLayout(code);
        QString xml;
        bool stored = false;
        if (!isNew) {
            // The record is found by the index kept in the item. If it is gone, or the surface has
            // no XML for the code, stored stays false.
            TySpLayoutInfo row = hub->getLayoutInfoByIndex(current.LayoutIndex);
            if (row && surface->GetLayoutXml(code, xml)) {
                row->layout_name = name;
                row->layout_xml = xml;
                stored = hub->modifyLayout(row);
                // The item is rebuilt from the XML, so index and key are copied back from the
                // record. A later change looks the record up by that index, and slotDeleteLayout()
                // uses the key.
                current = CLayoutItem(xml);
                current.LayoutIndex = qint32(row->layout_index);
                current.UniqueKey = row->layout_key;
            }
        } else if (surface->GetLayoutXml(code, xml)) {
            TySpLayoutInfo row(new LAYOUT_STRUCT);
            row->layout_name = name;
            row->view_layout = code;
            row->layout_xml = xml;
            stored = hub->addLayout(row);
            // Neither layout_index nor layout_key is set on the new row here, so they are read
            // only once addLayout() has succeeded.
            if (stored) {
                current = CLayoutItem(xml);
                current.LayoutIndex = qint32(row->layout_index);
                current.UniqueKey = row->layout_key;
                surface->UpdateLayout(code, current);
            }
        }
        m_panel->setCurrentLayoutItem(current);
        // Only what was stored goes to the other panels: a failed write
        // must not hand them a layout a restart would not know.
        if (stored) {
            for (DispPanel *other : DispPanel::allPanels()) {
                if (other != m_panel && other->isSurfaceCreated())
                    other->GetDisplay()->UpdateLayout(code, current);
            }
        } else {
            qCWarning(lcPanels) << "layout not stored:" << name;
        }
        endEdit();
    } else {
        // Rejecting the dialog skips endEdit(), so the surface stays in edit mode.
        m_panel->setCurrentLayoutItem(current);
    }
    delete dialog;
    shell->setLayoutButtonEnabledAll(true);
}

void CustomLayoutEditor::slotActCancelLayout()
{
    CDizezarUda *surface = m_panel->isSurfaceCreated() ? m_panel->GetDisplay() : nullptr;
    if (!surface || !surface->IsEnableCustomLayout())
        return;
    // Cancelling uses the same call as saving, with the last argument false where saving passes
    // true.
    surface->SaveLayout(0, QString(), false);
    endEdit();
    if (IPanelShell *shell = panelShell())
        shell->setLayoutButtonEnabledAll(true);
}

void CustomLayoutEditor::slotDeleteLayout(CLayoutItem *pLayoutItem)
{
    if (!pLayoutItem || !m_panel->getMainPanel())
        return;
    const int code = pLayoutItem->ViewLayout;
    bool inUse = false;
    // Only the panels of this main panel affect the wording of the question; the deletion itself
    // reaches all panels.
    for (DispPanel *panel : m_panel->panelsOfMainPanel())
        inUse = inUse || panel->currentLayoutCode() == code;
    const QString text =
        inUse ? panelText("You are using %1 Layout currently. Are you sure that you want to delete the "
                          "selected layout?")
                    .arg(pLayoutItem->Name)
              : panelText("Are you sure that you want to delete the selected layout?");
    // Any answer but 1 leaves everything as it was.
    if (seams::messageBox(m_panel, 4, QString(), text, 0) != 1)
        return;
    // Code and key are copied first, so the item is not needed once the surface has dropped the
    // layout.
    const QString key = pLayoutItem->UniqueKey;
    if (m_panel->isSurfaceCreated())
        m_panel->GetDisplay()->DeleteLayout(code);
    if (QGlobalConfig *hub = m_panel->hub())
        hub->deleteLayout(key);
    if (m_panel->currentLayoutCode() == code)
        m_panel->setLayoutById(DispPanel::kDefaultLayout);
    // The other panels leave the deleted code for the default layout before their surfaces drop
    // it.
    for (DispPanel *other : DispPanel::allPanels()) {
        if (other == m_panel)
            continue;
        if (other->currentLayoutCode() == code)
            other->setLayoutById(DispPanel::kDefaultLayout);
        if (other->isSurfaceCreated())
            other->GetDisplay()->DeleteLayout(code);
    }
}

} // namespace ORVALITEV2
