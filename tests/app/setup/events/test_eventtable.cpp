// The event policy table's model, proxy and header over the real skin: tick
// marks, the combo-box registry, the search filter, the select-all box, the
// column menu and the sort arrow.
#include "../setupfixture.h"

#include <setup/events/qeventtblheaderview.h>
#include <setup/events/qeventtblmodel.h>
#include <widgets/colorcombobox.h>
#include <widgets/panelseams.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Exercises the model, the filter proxy and the header separately, with no policy view around
// them. Model tests fill five-column rows through addRow and read the results back through item
// roles, model indexes and signal spies. Header tests use HeaderedTable instead, whose cells are
// blank, and send mouse or context menu events straight to the header's viewport. Where a result
// depends on painting, the view is shown and exposed first and the viewport is then grabbed. Each
// test builds its own objects, so no registration, tick or filter carries over.
class EventTable : public SetupSkinTest
{
protected:
    // One row per policy: box, event in, device text, event out, target text.
    void addRow(QEventTblModel &model, const QString &device, const QString &target, bool enabled = true)
    {
        // All five cells share one policy object, so the policy read from any column identifies
        // the row, even after rows above it have gone.
        const TySpEventPolicy policy(new EVENTPOLICY_STRUCT);
        QList<QStandardItem *> row{new QEventTblItem, new QEventTblItem, new QEventTblItem(device),
                                   new QEventTblItem, new QEventTblItem(target)};
        const int kinds[] = {2, 4, 9, 4, 9};
        for (int c = 0; c < row.size(); ++c) {
            row[c]->setData(kinds[c], QEventTblModel::kKindRole);
            row[c]->setData(QVariant::fromValue(policy), QEventTblModel::kPolicyRole);
        }
        // Inserting at rowCount() appends, so the order of the addRow calls gives the row numbers
        // the tests use. The model owns the items from here on.
        model.insertRow(model.rowCount(), row);
        if (!enabled)
            row[0]->setEnabled(false);
    }
};

// The table's header over a model with two rows, as the policy table sets it.
struct HeaderedTable {
    HeaderedTable(OvContainer *container, const QStringList &labels)
        : model(2, labels.size()), header(new QEventTblHeaderView(&view, container))
    {
        header->setLabels(labels);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        view.resize(800, 200);
        // Sections exist only once the model is set, so the widths come last. Five columns of 150
        // take 750 of the 800 pixels.
        for (int c = 0; c < labels.size(); ++c)
            view.setColumnWidth(c, 150);
    }
    // The order of these members matters: the header is built with the address of the view, so the
    // view must come before it, and the model comes first so that it outlives the view that reads
    // it.
    QStandardItemModel model;
    QTableView view;
    // Not deleted here: the view takes the header over in setHorizontalHeader and destroys it with
    // itself.
    QEventTblHeaderView *header;
};

} // namespace

// The rows are ticked from the bottom up, so the sorted result must come from the row order and
// not from the order of the calls. Row 1 was disabled by addRow and has to refuse its tick.
TEST_F(EventTable, TicksKeepToEnabledRowsInRowOrder)
{
    QEventTblModel model(nullptr, 5, &container);
    EXPECT_EQ(model.itemFont(), *realskin::skin()->get_font(11));
    addRow(model, QStringLiteral("Lobby"), QString());
    addRow(model, QStringLiteral("Gate"), QString(), false);
    addRow(model, QStringLiteral("Yard"), QString());
    // 37 is 1 + 4 + 32 in Qt's item flags: selectable, drag enabled and enabled, but not editable
    // and not user checkable.
    EXPECT_EQ(model.item(0, 2)->flags(), Qt::ItemFlags(37));
    EXPECT_EQ(model.item(0, 2)->font(), model.itemFont());

    model.setRowCheck(2, 0, true);
    model.setRowCheck(1, 0, true);
    model.setRowCheck(0, 0, true);
    EXPECT_EQ(model.tickedRows(), (QModelIndexList{model.index(0, 0), model.index(2, 0)}))
        << "a disabled row stays unticked";
    // The refused tick leaves no value in the role at all, rather than a stored 0.
    EXPECT_FALSE(model.index(1, 0).data(QEventTblModel::kCheckRole).isValid());
    model.setRowCheck(0, 0, false);
    EXPECT_EQ(model.index(0, 0).data(QEventTblModel::kCheckRole).toInt(), 0);
    EXPECT_EQ(model.tickedRows(), QModelIndexList{model.index(2, 0)});
}

// A box and a cell are tied together by registerEditor and can be looked up from either side. The
// first registration wins: the box stays with cell (1, 3), and the later call for (0, 1) neither
// moves it nor adds a second entry.
TEST_F(EventTable, BoxesAreFoundByTheirCellsAndReportAddMoreOnlyWhenRegistered)
{
    QEventTblModel model(nullptr, 5, &container);
    addRow(model, QStringLiteral("Lobby"), QString());
    addRow(model, QStringLiteral("Gate"), QString());
    UI::QColorComboBox registered(nullptr, &container), stranger(nullptr, &container);
    const QModelIndex cell = model.index(1, 3);
    registered.setOwnerItem(model.itemFromIndex(cell));
    model.registerEditor(&registered, cell);
    model.registerEditor(&registered, model.index(0, 1));
    QSignalSpy addMore(&model, &QEventTblModel::signalClickedAddMoreButton);

    EXPECT_EQ(model.findEditor(cell), &registered);
    EXPECT_EQ(model.findEditor(model.index(0, 1)), nullptr) << "a second registration changes nothing";
    EXPECT_EQ(model.indexOfEditor(&registered), cell);
    EXPECT_FALSE(model.indexOfEditor(&stranger).isValid());
    EXPECT_FALSE(model.indexOfEditor(nullptr).isValid());

    // Two ways in are tried: the stranger's own signal, and a direct call of the slot, which needs
    // no connection and so tests the model's own check of the box.
    emit stranger.signalClickedAddMoreBtn(&stranger);
    model.slotClickedComboBoxAdddMoreButton(&stranger);
    EXPECT_TRUE(addMore.isEmpty()) << "an unregistered box";
    emit registered.signalClickedAddMoreBtn(&registered);
    ASSERT_EQ(addMore.count(), 1);
    EXPECT_EQ(addMore[0][0].value<QModelIndex>(), cell);
    // This static call is given nothing but an item, so the signal must come from the model that
    // holds it. No box is registered at (0, 4), yet the signal still carries that cell.
    QEventTblModel::emitAddMoreClicked(model.item(0, 4));
    ASSERT_EQ(addMore.count(), 2);
    EXPECT_EQ(addMore[1][0].value<QModelIndex>(), model.index(0, 4));

    EXPECT_TRUE(model.unregisterEditor(&registered));
    EXPECT_EQ(model.findEditor(cell), nullptr);
    emit registered.signalClickedAddMoreBtn(&registered);
    EXPECT_EQ(addMore.count(), 2);
}

// Removing row 0 moves Gate from row 1 to row 0. The registry must follow the cell: an entry kept
// as a plain row number would leave the second box pointing at row 1, which no longer exists.
TEST_F(EventTable, BoxesKeepTheirOwnRowsWhenRowsAboveAreRemoved)
{
    QEventTblModel model(nullptr, 5, &container);
    addRow(model, QStringLiteral("Lobby"), QString());
    addRow(model, QStringLiteral("Gate"), QString());
    UI::QColorComboBox first(nullptr, &container), second(nullptr, &container);
    model.registerEditor(&first, model.index(0, 1));
    model.registerEditor(&second, model.index(1, 1));
    const TySpEventPolicy gate = model.index(1, 1).data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
    QSignalSpy addMore(&model, &QEventTblModel::signalClickedAddMoreButton);

    model.removeRow(0);
    EXPECT_EQ(model.findEditor(model.index(0, 1)), &second);
    emit second.signalClickedAddMoreBtn(&second);
    ASSERT_EQ(addMore.count(), 1);
    const QModelIndex opened = addMore[0][0].value<QModelIndex>();
    EXPECT_EQ(opened, model.index(0, 1));
    // The cell number alone could fit the wrong row, so the shared policy pointer proves that the
    // signal leads to Gate.
    EXPECT_EQ(opened.data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>(), gate);
    // The first box is still alive and can emit, but its cell went with the row, so the model has
    // nothing to report.
    emit first.signalClickedAddMoreBtn(&first);
    EXPECT_EQ(addMore.count(), 1) << "the removed row's box is forgotten";

    // A box deleted with its row's widgets leaves no entry behind.
    {
        UI::QColorComboBox gone(nullptr, &container);
        model.registerEditor(&gone, model.index(0, 3));
    }
    // The box was destroyed at the end of the block without unregisterEditor. An entry left behind
    // would make findEditor return a dangling pointer.
    EXPECT_EQ(model.findEditor(model.index(0, 3)), nullptr);
}

// The filter text is a regular expression, so the dot in "10.22" matches any character, though
// only Gate's address fits here. "lobby" finds row 0 by its device and row 1 by its target, "Lobby
// Monitor".
TEST_F(EventTable, TheSearchLooksAtDevicesAndTargetsOnly)
{
    QEventTblModel model(nullptr, 5, &container);
    addRow(model, QStringLiteral("Lobby (192.168.10.21)"), QStringLiteral("Preset 3"));
    addRow(model, QStringLiteral("Gate (192.168.10.22)"), QStringLiteral("Lobby Monitor"));
    addRow(model, QStringLiteral("Yard (192.168.10.23)"), QStringLiteral("Siren"));
    // The event names live in the boxes, not in the cells' texts.
    model.item(2, 1)->setData(QStringLiteral("Motion"), Qt::ToolTipRole);
    QEventTblProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    QSignalSpy expand(&proxy, &QEventTblProxyModel::signalExpandIndex);
    struct Case {
        const char *name;
        QString text;
        QList<int> rows;
    };
    const Case cases[] = {
        {"an event name", QStringLiteral("Motion"), {}},
        {"a device address", QStringLiteral("10.22"), {1}},
        {"a device or a target, any case", QStringLiteral("lobby"), {0, 1}},
        {"empty: all", QString(), {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spy is emptied before the filter changes, so each count belongs to one case.
        expand.clear();
        proxy.setFilterRegExp(QRegExp(c.text, Qt::CaseInsensitive));
        QList<int> shown;
        for (int r = 0; r < proxy.rowCount(); ++r)
            shown << proxy.mapToSource(proxy.index(r, 0)).row();
        EXPECT_EQ(shown, c.rows);
        // In the last case rows 0 and 1 were already shown by "lobby", yet three signals are
        // expected: the signal goes out for each accepted row, not just for newly shown ones.
        EXPECT_EQ(expand.count(), c.rows.size()) << "once per row";
    }
}

TEST_F(EventTable, TheHeaderBoxTogglesAndLabelsDoNothing)
{
    HeaderedTable table(&container, {"", "EVENT IN", "DEVICE", "EVENT OUT", "TARGET"});
    table.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
    QEventTblHeaderView *header = table.header;
    EXPECT_EQ(header->height(), 44);
    // Painting once here means the box rectangle does not depend on when the window system
    // delivers the first paint.
    header->viewport()->grab();
    const QRect box = header->checkBoxRect();
    ASSERT_FALSE(box.isNull());
    QSignalSpy toggled(header, &QCmnHeaderView::signalSelectAllCheckBox);
    // Both this spy and the sort spy start before the box is clicked, so the zero counts at the
    // end cover the box clicks as well as the label click and the drag.
    QSignalSpy pressed(header, &QHeaderView::sectionPressed);
    QSignalSpy sorted(header, &QHeaderView::sortIndicatorChanged);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // The box starts unticked, so the first click reports true and the second false.
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(toggled[1][0].toBool());
    const int width = header->sectionSize(2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionPosition(2) + 40, header->height() / 2));
    // A press on the border between two sections would start a resize.
    const QPoint border(header->sectionPosition(3), header->height() / 2);
    // If the border could be dragged, these 40 pixels would widen section 2 from 150 to 190, which
    // is why its width is stored beforehand.
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(header->viewport(), border + QPoint(40, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(40, 0));
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(sorted.count(), 0);
    EXPECT_EQ(header->sectionSize(2), width);
}

TEST_F(EventTable, TheColumnMenuSkipsDevInfoAndHidesColumns)
{
    HeaderedTable table(&container, {"", "Title", "DevInfo", "EVENT OUT", "TARGET"});
    QEventTblHeaderView *header = table.header;
    // QStandardItemModel's default header text is the section number plus one, so "3" for section
    // 2 shows that the DevInfo label was not written to the model.
    EXPECT_EQ(table.model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("3")) << "DevInfo keeps its own";
    QStringList texts;
    QString pick = QStringLiteral("TARGET");
    ORVALITEV2::PanelSeams hooks;
    // Stands in for running the menu, which would otherwise wait for a user. The texts are
    // gathered before the pick is triggered, so they show the menu as it opened, and the chosen
    // action is returned as QMenu::exec would.
    hooks.execMenu = [&](QMenu *menu, const QPoint &) -> QAction * {
        texts.clear();
        for (QAction *a : menu->actions())
            texts << QStringLiteral("%1%2").arg(a->text(), a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        for (QAction *a : menu->actions())
            if (a->text() == pick) {
                a->trigger();
                return a;
            }
        return nullptr;
    };
    ORVALITEV2::PanelSeams::Scope scope(hooks);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 10), header->mapToGlobal(QPoint(300, 10)));
    QApplication::sendEvent(header->viewport(), &event);
    EXPECT_EQ(texts, (QStringList{"", "Title (off)", "EVENT OUT", "TARGET"}));
    // TARGET is entry 3 of the menu but section 4 of the header, because DevInfo has no entry. An
    // action must therefore know its section and not rely on its place in the menu.
    EXPECT_TRUE(header->isSectionHidden(4));
    QApplication::sendEvent(header->viewport(), &event);
    EXPECT_FALSE(header->isSectionHidden(4)) << "a second pick shows it again";
}

TEST_F(EventTable, TheSortArrowShowsOnlyOverTheSortSectionWithRoom)
{
    HeaderedTable table(&container, {"", "EVENT IN", "DEVICE", "EVENT OUT", "TARGET"});
    QEventTblHeaderView *header = table.header;
    // Without an icon no arrow could be drawn, and the cases that expect none would pass for the
    // wrong reason.
    ASSERT_FALSE(header->sortIcon().isNull());
    // Narrows EVENT OUT from 150 to 70 for the case where the label leaves no space for the arrow.
    table.view.setColumnWidth(3, 70);
    table.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
    // Moves the real cursor and then renders the viewport, so the picture reflects where the
    // cursor is at that moment. A negative column puts it 500 pixels outside, away from every
    // section.
    auto grabOver = [&](int column) {
        const QPoint local = column < 0 ? QPoint(-500, -500)
                                        : QPoint(header->sectionPosition(column) + 5, header->height() / 2);
        QCursor::setPos(header->mapToGlobal(local));
        return header->viewport()->grab().toImage();
    };
    auto section = [&](int column) {
        return QRect(header->sectionPosition(column), 0, header->sectionSize(column), header->height());
    };
    const QImage away = grabOver(-1);
    struct Case {
        const char *name;
        int sorted;
        int over;
        bool arrow;
    };
    const Case cases[] = {
        {"over the sort section", 2, 2, true},
        {"over another section", 2, 1, false},
        {"the first section records no order", 0, 0, false},
        {"the last section records no order", 4, 4, false},
        {"no room beside the label", 3, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling the signal emits it directly, so the header must pick up the sort section from
        // its own signal.
        header->sortIndicatorChanged(c.sorted, Qt::AscendingOrder);
        const QImage over = grabOver(c.over);
        // Only the hovered section's pixels are compared with the picture taken with the cursor
        // away. Any other hover effect would count as a difference too, so the false cases need an
        // identical picture.
        EXPECT_EQ(over.copy(section(c.over)) != away.copy(section(c.over)), c.arrow);
    }
}
