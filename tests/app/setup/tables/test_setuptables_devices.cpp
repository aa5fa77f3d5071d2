// The device table of the search dialog, its header and row painter, and
// the width rule the setup tables share, over the real skin: which row a
// repeated report refreshes, what registered rows refuse, what the cells
// show, and how the width is spread.
#include "../setuptablesfixture.h"

#include <devices/deviceinfo.h>
#include <setup/discovery/qdeviceitemdelegate.h>
#include <setup/discovery/qdevicelistheaderview.h>
#include <setup/discovery/qdevicetblimageitem.h>
#include <setup/discovery/qdevicetblview.h>

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using setuptables::click;
using setuptables::found;

namespace {

// Drives the device table through its own calls, mouse clicks and grabbed pixels.
// insertDiscoveredDevice puts a record in a row, with -1 for the end, while addDiscoveredDevice
// refreshes a row already listed and tells whether it found one. cell() reads the text a cell
// shows: column 2 is the name, 3 the addresses, 4 the MAC, 5 the firmware and 6 the registration
// status. Tests that click or grab the table show it first and wait until it is exposed, because
// cell rectangles and column widths come from the layout.
QString cell(QDeviceTblView &table, int row, int column)
{
    return table.model()->index(row, column).data().toString();
}

class DeviceTableTest : public SetupTablesTest
{
};

} // namespace

TEST_F(DeviceTableTest, ARepeatedReportRefreshesTheRowOfItsMacOrMatchKey)
{
    // The lookup goes by MAC without regard to case; a report whose MAC is "-" is looked up by
    // match key instead, also without regard to case. There is no second try: an unknown MAC is
    // refused although its key urn:a is listed, and an empty MAC is not taken for "-".
    struct Case {
        const char *name;
        QString mac, matchKey;
        bool refreshed;
        int row;
    } const cases[] = {
        {"the MAC in another letter case", "00:1a:2b:00:00:01", "urn:a", true, 0},
        {"the MAC as listed", "00:1A:2B:00:00:01", "urn:other", true, 0},
        {"no MAC, the same match key", "-", "urn:b", true, 1},
        {"no MAC, the match key in another case", "-", "URN:B", true, 1},
        {"no MAC, another match key", "-", "urn:c", false, -1},
        {"an empty MAC", "", "urn:b", false, -1},
        {"an unknown MAC", "00:1A:2B:00:00:99", "urn:a", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table per case, since a refreshed row would otherwise carry its new address into
        // the next one.
        QDeviceTblView table(nullptr, 1, &container);
        table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01", "urn:a"));
        table.insertDiscoveredDevice(-1, found("10.0.0.2", "", "urn:b"));
        ASSERT_EQ(cell(table, 1, 4), "-") << "a device without a MAC is listed under \"-\"";

        // The new address and name serve as markers: the loop below expects them in the refreshed
        // row and nowhere else. With c.row at -1 no row qualifies, so both must be unchanged.
        DEVICE_INFO_T again = found("10.0.0.9", c.mac, c.matchKey);
        SetDeviceInfoText(again.deviceName, QStringLiteral("renamed"));
        EXPECT_EQ(table.addDiscoveredDevice(again), c.refreshed);
        EXPECT_EQ(table.deviceCount(), 2) << "a report never adds a row";
        for (int row = 0; row < 2; ++row) {
            const bool mine = row == c.row;
            EXPECT_EQ(cell(table, row, 2) == "renamed", mine) << row;
            EXPECT_EQ(cell(table, row, 3) == "10.0.0.9", mine) << row;
        }
    }
}

TEST_F(DeviceTableTest, ARefreshedRowComesBackUncheckedWithItsStatusRewritten)
{
    QDeviceTblView table(nullptr, 1, &container);
    table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
    table.deviceModel()->setChecked(0, 0, true);
    ASSERT_EQ(table.getCheckedRows().size(), 1);
    EXPECT_EQ(cell(table, 0, 6), "Not Registered");

    ASSERT_TRUE(table.addDiscoveredDevice(found("10.0.0.1", "00:1A:2B:00:00:01", QString(), QString(), true)));
    // The check is dropped together with the refresh; the role holds Qt::CheckState numbers, 0 for
    // unchecked and 2 for checked.
    EXPECT_EQ(table.model()->index(0, 0).data(kDeviceCheckRole).toInt(), 0);
    EXPECT_EQ(cell(table, 0, 6), "Registered");
    // 5 is Qt::ItemIsSelectable (1) plus Qt::ItemIsDragEnabled (4). Qt::ItemIsEnabled (32) is
    // absent, which disables the cell; the 37 expected further down is the same 5 with 32 added.
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(int(table.model()->flags(table.model()->index(0, column))), 5) << column;

    // Reported again as not registered: enabled again, still unchecked.
    ASSERT_TRUE(table.addDiscoveredDevice(found("10.0.0.1", "00:1A:2B:00:00:01")));
    EXPECT_EQ(int(table.model()->flags(table.model()->index(0, 0))), 37);
    EXPECT_EQ(cell(table, 0, 6), "Not Registered");
}

TEST_F(DeviceTableTest, RegisteredRowsCannotBeCheckedAndAreNeverReturnedAsChecked)
{
    QDeviceTblView table(nullptr, 1, &container);
    // Rows 0 and 2 are open to checking; row 1 between them is registered, so a rule that skips it
    // shows up as a gap in the results.
    table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
    table.insertDiscoveredDevice(-1, found("10.0.0.2", "00:1A:2B:00:00:02", QString(), QString(), true));
    table.insertDiscoveredDevice(-1, found("10.0.0.3", "00:1A:2B:00:00:03"));
    table.resize(800, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    auto checks = [&table] {
        QList<int> out;
        for (int row = 0; row < table.deviceCount(); ++row)
            out << table.model()->index(row, 0).data(kDeviceCheckRole).toInt();
        return out;
    };

    // Nothing checked: the selection stands in.
    table.selectRow(2);
    ASSERT_EQ(table.getCheckedRows().size(), 1);
    EXPECT_EQ(table.getCheckedRows().first().row(), 2);

    // A click on the box toggles an enabled row; a registered row stays.
    for (int row : {0, 1}) {
        const QRect box = table.visualRect(table.model()->index(row, 0));
        click(&table, box.center());
    }
    EXPECT_EQ(checks(), QList<int>({2, 0, 0}));
    // The selection no longer counts once a row is checked.
    QList<int> rows;
    for (const QModelIndex &index : table.getCheckedRows())
        rows << index.row();
    EXPECT_EQ(rows, QList<int>({0}));

    // A click into another column's cell changes nothing.
    click(&table, table.visualRect(table.model()->index(2, 3)).center());
    EXPECT_EQ(checks(), QList<int>({2, 0, 0}));

    // The header's box checks every row that is not registered, then none.
    QDeviceListHeaderView *header = table.deviceHeader();
    // Grabbing paints the header, and the box's rectangle is read after that; a null one would
    // send the click to a wrong place.
    header->viewport()->grab();
    const QRect box = header->checkBoxRect();
    ASSERT_FALSE(box.isNull());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // Lets a queued reaction to the click run before the states are read.
    QApplication::processEvents();
    EXPECT_EQ(checks(), QList<int>({2, 0, 2}));
    rows.clear();
    for (const QModelIndex &index : table.getCheckedRows())
        rows << index.row();
    EXPECT_EQ(rows, QList<int>({0, 2}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QApplication::processEvents();
    EXPECT_EQ(checks(), QList<int>({0, 0, 0}));
}

TEST_F(DeviceTableTest, CellsShowTheAddressesAndDashesAndTheRecordKeepsWhatItHad)
{
    QDeviceTblView table(nullptr, 1, &container);
    table.insertDiscoveredDevice(-1, found("10.0.0.5", "00:1A:2B:00:00:05", QString(), "169.254.3.7"));
    DEVICE_INFO_T bare = found("10.0.0.6", "");
    // Clears the firmware that found() filled in, which is what turns column 5 into a dash.
    SetDeviceInfoText(bare.firmware, QString());
    table.insertDiscoveredDevice(-1, bare);
    EXPECT_EQ(cell(table, 0, 3), "10.0.0.5 , 169.254.3.7");
    EXPECT_EQ(cell(table, 1, 3), "10.0.0.6");
    EXPECT_EQ(cell(table, 1, 4), "-");
    EXPECT_EQ(cell(table, 1, 5), "-");
    // 0x84 is Qt::AlignVCenter (0x80) with Qt::AlignHCenter (0x04), 0x81 is Qt::AlignVCenter with
    // Qt::AlignLeft (0x01): the MAC and a dash are centred, a firmware text is left-aligned.
    EXPECT_EQ(table.model()->index(0, 4).data(Qt::TextAlignmentRole).toInt(), 0x84);
    EXPECT_EQ(table.model()->index(0, 5).data(Qt::TextAlignmentRole).toInt(), 0x81);
    EXPECT_EQ(table.model()->index(1, 5).data(Qt::TextAlignmentRole).toInt(), 0x84);

    // The record of the row from any of its cells, with its dashes.
    const DEVICE_INFO_T held = table.getDeviceInfo(table.model()->index(1, 6));
    EXPECT_EQ(DeviceInfoText(held.ipAddress), "10.0.0.6");
    // The dashes are written into the record and not just into the cells, so code that reads a
    // record back must treat "-" as no value.
    EXPECT_EQ(DeviceInfoText(held.macAddress), "-");
    EXPECT_EQ(DeviceInfoText(held.firmware), "-");

    // The device's password stays in the record: no cell shows it.
    for (int column = 0; column < 7; ++column)
        EXPECT_FALSE(cell(table, 0, column).contains("device-secret")) << column;
    EXPECT_EQ(DeviceInfoText(table.getDeviceInfo(table.model()->index(0, 0)).password), "device-secret");
}

TEST_F(DeviceTableTest, AnIndexWithoutARecordYieldsTheDefaultLoginWithTheConfiguredPassword)
{
    // The default password is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between use EXPECT, which lets the test run on to the restoring line.
    const QString before = DEVICE_INFO::DefaultPassword();
    DEVICE_INFO::SetDefaultPassword(QStringLiteral("site-default"));
    QDeviceTblView table(nullptr, 1, &container);
    table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
    // The record hangs on the item of column 4, whichever cell a caller passes. Emptying it there
    // leaves a row with texts but no record, the second of the two cases in the loop.
    table.deviceModel()->item(0, 4)->setData(QVariant(), kDeviceRecordRole);
    for (const QModelIndex &index : {QModelIndex(), table.model()->index(0, 2)}) {
        const DEVICE_INFO_T record = table.getDeviceInfo(index);
        EXPECT_EQ(DeviceInfoText(record.loginId), "admin");
        EXPECT_EQ(DeviceInfoText(record.password), "site-default");
        EXPECT_EQ(DeviceInfoText(record.ipAddress), "");
    }
    DEVICE_INFO::SetDefaultPassword(before);
}

TEST_F(DeviceTableTest, GarbageTextFieldsGiveBoundedCells)
{
    QDeviceTblView table(nullptr, 1, &container);
    DEVICE_INFO_T garbage;
    // No text field has a terminating zero now, so a reader must stop at the field's size.
    std::memset(&garbage, 'A', sizeof(garbage));
    garbage.firmware[5] = char(0xff);  // not UTF-8
    garbage.registered = 0;
    table.insertDiscoveredDevice(-1, garbage);
    DEVICE_INFO_T repeated = garbage;
    EXPECT_TRUE(table.addDiscoveredDevice(repeated)) << "the same unterminated MAC finds its row";
    ASSERT_EQ(table.deviceCount(), 1);
    EXPECT_EQ(cell(table, 0, 1).size(), 64);
    EXPECT_EQ(cell(table, 0, 2).size(), 64);
    EXPECT_EQ(cell(table, 0, 3), QString(64, 'A') + " , " + QString(64, 'A'));
    EXPECT_EQ(cell(table, 0, 4).size(), 32);
    // Checked as an upper bound, because the invalid byte need not decode to exactly one
    // character.
    EXPECT_LE(cell(table, 0, 5).size(), 32);
    table.resize(900, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.viewport()->grab();
}

// --- the width rule --------------------------------------------------------

TEST_F(DeviceTableTest, ColumnsShareTheWidthByTheirWeights)
{
    // A column gets width * weight / sum, rounded down, and the last shown one takes the rest.
    // With the seven shown the weights sum to 99: at 997 pixels the first six get 40, 171, 211,
    // 171, 110 and 181, together 884, which leaves 113 for the last. With 1, 3 and 5 hidden the
    // sum is 47, so column 2 gets 997 * 21 / 47 = 445.
    const int weights[] = {4, 17, 21, 17, 11, 18, 11};
    struct Case {
        const char *name;
        QList<int> hidden;
        bool scrollBar;
    } const cases[] = {
        {"all seven", {}, false},
        {"three hidden", {1, 3, 5}, false},
        {"beside the vertical bar", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDeviceTblView table(nullptr, 1, &container);
        table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
        for (int column : c.hidden)
            table.setColumnHidden(column, true);
        // Thirty rows of 34 pixels need 1020, far more than the 300 of the table, so the vertical
        // bar appears; one row leaves it hidden.
        const int rows = c.scrollBar ? 30 : 1;
        for (int i = 1; i < rows; ++i)
            table.insertDiscoveredDevice(-1, found(QStringLiteral("10.0.1.%1").arg(i), QString::number(i)));
        table.resize(997, 300);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        ASSERT_EQ(table.verticalScrollBar()->isVisible(), c.scrollBar);
        table.fitColumns();
        const int available = 997 - (c.scrollBar ? table.verticalScrollBar()->width() : 0);
        EXPECT_EQ(table.fittedWidth(), available);
        int sum = 0;
        int last = -1;
        for (int column = 0; column < 7; ++column)
            if (!c.hidden.contains(column)) {
                sum += weights[column];
                last = column;
            }
        int used = 0;
        for (int column = 0; column < 7; ++column) {
            if (c.hidden.contains(column) || column == last)
                continue;
            // Multiplied before dividing: in integers weight / sum would be 0.
            EXPECT_EQ(table.columnWidth(column), available * weights[column] / sum) << column;
            used += table.columnWidth(column);
        }
        EXPECT_EQ(table.columnWidth(last), available - used) << "the header stretches the last one";
    }
}

TEST_F(DeviceTableTest, TheSameWidthSpreadsOnceAndAllHiddenChangesNothing)
{
    QDeviceTblView table(nullptr, 1, &container);
    table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
    table.resize(700, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    ASSERT_EQ(table.fittedWidth(), 700);
    // 55 is a width the rule would not give, since column 1 gets 700 * 17 / 99 = 120. It survives
    // because the width is still 700, the one remembered as fitted.
    table.setColumnWidth(1, 55);
    table.fitColumns();
    EXPECT_EQ(table.columnWidth(1), 55) << "the same width is not spread again";
    table.resize(600, 300);
    // A new width spreads again on the resize itself, without a call: 10200 / 99 gives 103.
    EXPECT_EQ(table.columnWidth(1), 600 * 17 / 99);

    for (int column = 0; column < 7; ++column)
        table.setColumnHidden(column, true);
    table.resize(500, 300);
    // The weights of the shown columns sum to 0 here, so there is nothing to share by, yet the
    // width is still remembered as fitted. Showing the columns again at 500 then leaves column 1
    // at 103.
    EXPECT_EQ(table.fittedWidth(), 500);
    for (int column = 0; column < 7; ++column)
        table.setColumnHidden(column, false);
    EXPECT_EQ(table.columnWidth(1), 600 * 17 / 99) << "nothing was spread while all were hidden";
}

// --- header and painter ----------------------------------------------------

TEST_F(DeviceTableTest, TheHeaderKeepsTheOrderOfEveryColumnButTheFirst)
{
    QDeviceTblView table(nullptr, 1, &container);
    QDeviceListHeaderView *header = table.deviceHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->height(), 44);
    EXPECT_TRUE(header->sectionsClickable());
    const QFont font19 = *realskin::skin()->get_font(19);
    // Qt completes a font set on a widget with the attributes it lacks, so the skin's font is
    // resolved the same way before the two are compared.
    EXPECT_EQ(header->font().toString(), font19.resolve(header->font()).toString());
    EXPECT_EQ(header->font().pointSizeF(), font19.pointSizeF());
    // Emits the signal directly: column 0, the check box column, is not taken as a sort column and
    // the value stays at -1.
    header->sortIndicatorChanged(0, Qt::DescendingOrder);
    EXPECT_EQ(header->sortedColumn(), -1);
    header->sortIndicatorChanged(6, Qt::DescendingOrder);
    EXPECT_EQ(header->sortedColumn(), 6) << "the last column sorts too";
    // 1 is Qt::DescendingOrder, 0 is Qt::AscendingOrder.
    EXPECT_EQ(header->sortOrder(6), 1);
    // Through the header's own signal, as a click on the title sends it.
    header->setSortIndicator(2, Qt::AscendingOrder);
    EXPECT_EQ(header->sortedColumn(), 2);
    EXPECT_EQ(header->sortOrder(2), 0);
}

TEST_F(DeviceTableTest, ThePainterDrawsByColumnKind)
{
    QDeviceTblView table(nullptr, 1, &container);
    table.insertDiscoveredDevice(-1, found("10.0.0.1", "00:1A:2B:00:00:01"));
    table.insertDiscoveredDevice(-1, found("10.0.0.2", "00:1A:2B:00:00:02", QString(), QString(), true));
    auto *painter = static_cast<QDeviceItemDelegate *>(table.itemDelegate());
    EXPECT_EQ(painter->columnKind(0), QDeviceItemDelegate::CheckBox);
    EXPECT_EQ(painter->columnKind(6), QDeviceItemDelegate::IconOrText);
    EXPECT_EQ(painter->columnKind(9), QDeviceItemDelegate::CheckBox) << "a column not in the map";
    table.resize(900, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage shot = setuptables::viewportShot(&table);
    const QColor ground = *realskin::skin()->get_define_color(10);

    // The status text starts 10 pixels into its text rectangle, in the
    // enabled text colour on a row that is not registered and in the
    // disabled one on a registered row.
    struct Expect {
        int row;
        QColor text;
    } const rows[] = {{0, *realskin::skin()->get_define_color(8)}, {1, *realskin::skin()->get_define_color(16)}};
    for (const Expect &e : rows) {
        const QRect status = table.visualRect(table.model()->index(e.row, 6));
        bool inked = false;
        // Walks the columns of pixels from the left and stops at the first with ink, so x is where
        // the text starts. The range ends above the row's bottom edge, where the ruled line runs.
        for (int x = status.left(); x < status.left() + 40 && !inked; ++x)
            for (int y = status.top(); y < status.bottom() - 1; ++y)
                if (QColor(shot.pixel(x, y)) != ground) {
                    inked = true;
                    EXPECT_GE(x, status.left() + 10) << e.row;
                    break;
                }
        EXPECT_TRUE(inked) << e.row;
        // The inked pixel farthest from the ground is nearer this row's
        // text colour (as it shows over the ground) than the other row's.
        auto over = [&ground](const QColor &c) {
            // Blends a colour over the ground by its alpha: at 0.5 a red of 200 over a ground red
            // of 10 gives 105.
            const double a = c.alphaF();
            return QColor(int(c.red() * a + ground.red() * (1 - a)), int(c.green() * a + ground.green() * (1 - a)),
                          int(c.blue() * a + ground.blue() * (1 - a)));
        };
        const QColor mine = over(e.text);
        const QColor other = over(e.row == 0 ? rows[1].text : rows[0].text);
        auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Glyph edges are blends of text and ground; the pixel farthest from the ground comes
        // closest to the pure text colour.
        QColor strongest = ground;
        for (int x = status.left(); x < status.right(); ++x)
            for (int y = status.top(); y < status.bottom() - 1; ++y)
                if (distance(QColor(shot.pixel(x, y)), ground) > distance(strongest, ground))
                    strongest = QColor(shot.pixel(x, y));
        EXPECT_LT(distance(strongest, mine), distance(strongest, other)) << e.row;
    }
    // The box of column 0 goes when the row flag is set.
    const QRect box = table.visualRect(table.model()->index(0, 0));
    table.deviceModel()->item(0, 0)->setData(true, kDeviceRowFlagRole);
    const QImage flagged = setuptables::viewportShot(&table);
    EXPECT_NE(shot.copy(box), flagged.copy(box));
    // Cuts off the two bottom pixel rows, and x starts at 1, so lines at the cell's edges do not
    // count as ink.
    const QImage bare = flagged.copy(box.adjusted(0, 0, 0, -2));
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 1; x < bare.width(); ++x)
            ASSERT_EQ(QColor(bare.pixel(x, y)), ground) << x << "," << y;
}

TEST_F(DeviceTableTest, AnImageItemRefusesMissingIconsAndDropsTheArrowOfAChild)
{
    QDeviceTblImageItem plain;
    EXPECT_FALSE(plain.hasPictures());
    // The last argument decides the arrow: 1 makes a child and gives arrow flag 0, while 0 gives
    // 1.
    QDeviceTblImageItem child(&container, QStringLiteral("Channel 1"), 1, 1);
    EXPECT_EQ(child.arrowFlag(), 0);
    QDeviceTblImageItem item(&container, QStringLiteral("Recorder"), 1, 0);
    EXPECT_EQ(item.arrowFlag(), 1);
    ASSERT_TRUE(item.hasPictures());
    EXPECT_EQ(item.iconWidth(), realskin::skin()->get_icon_image(6)->width);
    QIcon icon;
    EXPECT_FALSE(item.setImages(nullptr, nullptr, &icon, &icon, nullptr, &icon, &icon, &icon));
    EXPECT_TRUE(item.hasPictures()) << "a refused set keeps the pictures it had";

    QImage image(300, 34, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    item.paint(&painter, option, 0, Qt::AlignLeft | Qt::AlignVCenter, QFont());
    painter.end();
    EXPECT_GT(item.textWidth(), 0);
    const QImage left = image.copy(0, 0, 10, 34);
    // Black in this format is three bytes of 0 and an alpha byte of 255, so another value would
    // mean that something was drawn.
    EXPECT_TRUE(std::all_of(left.constBits(), left.constBits() + left.sizeInBytes(),
                            [](uchar b) { return b == 0 || b == 255; }))
        << "nothing before x = 10";
}

TEST_F(DeviceTableTest, AnEmptyTableShowsRuledLinesEveryRowHeight)
{
    QDeviceTblView table(nullptr, 1, &container);
    table.resize(400, 34 * 5 + 60);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage shot = setuptables::viewportShot(&table);
    const QColor line = *realskin::skin()->get_define_color(8);
    const QColor ground = *realskin::skin()->get_define_color(10);
    // With equal colours the loop below could not tell a ruled line from the ground.
    ASSERT_NE(line, ground);
    const int x = 200;
    for (int y = 0; y + 1 < shot.height(); ++y) {
        // The last pixel line of a row is the ruled one: with 34 per row that is y = 33, 67, 101
        // and so on.
        const bool ruled = (y + 1) % 34 == 0;
        EXPECT_EQ(QColor(shot.pixel(x, y)), ruled ? line : ground) << y;
    }
}
