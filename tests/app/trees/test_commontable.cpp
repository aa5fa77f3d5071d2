// The common table model, delegate and header of the flat tables, against
// the real skin: every row kind through add, has, find, remove and update;
// the export rows' size, action and progress; cells painted into a picture
// by the real delegate; the header's sort state, sort icon and check box.
#include "../widgets/realskin.h"

#include <config/globalconfig.h>
#include <trees/commontbldelegate.h>
#include <trees/commontblheaderview.h>
#include <trees/commontbllistmodel.h>
#include <widgets/vktabledelegates.h>

#include <testsupport.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives the model, delegate and header through tables of cases. A Kind hides one record type
// behind calls that take a record number, so the same test bodies run over seven kinds of row.
// CommonTable supplies skinned models; the Delegate fixture paints single cells into images, and
// the Header fixture puts model and header into a visible view. This one fixed UTC moment is
// shared by the records, so they differ just where a maker changes a field, and the formatted
// texts can be written out in the tests.
const QDateTime kTime(QDate(2024, 1, 5), QTime(15, 4, 5), Qt::UTC);

TySpDeviceInfo device(const QString &uuid, const QString &name, int channel = 0)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(uuid);
    d->SetDeviceName(name);
    d->SetDeviceChannel(channel);
    return d;
}

// One kind of row: three records, the third equal to the first by the
// kind's identity while its other fields differ.
struct Kind {
    const char *name;
    // The calls take the number of a record, not the record, because the record types have no
    // common base the tests could pass.
    std::function<void(QCommonTblListModel &, int row, int which)> add;
    std::function<bool(QCommonTblListModel &, int which)> has;
    // Fills the index on success and must leave it as it was on failure; the identity test checks
    // both.
    std::function<bool(QCommonTblListModel &, int which, QModelIndex &)> find;
    std::function<bool(QCommonTblListModel &, int which)> remove;
    // A record added to no row: same identity fields but one.
    int stranger;
};

// Turns a maker and an add function into a Kind. The lambdas capture by value because they outlive
// this call. The record type picks the model's overload for has, find and remove, and the closing
// 3 makes record 3 the stranger of each kind.
template <class Record>
Kind kindOf(const char *name, std::function<Record(int)> make,
            std::function<void(QCommonTblListModel &, int, const Record &)> add)
{
    return Kind{name,
                [=](QCommonTblListModel &m, int row, int which) { add(m, row, make(which)); },
                [=](QCommonTblListModel &m, int which) { return m.hasRecordRow(make(which)); },
                [=](QCommonTblListModel &m, int which, QModelIndex &at) {
                    return m.findRecordRow(make(which), at);
                },
                [=](QCommonTblListModel &m, int which) { return m.removeRecordRow(make(which)); }, 3};
}

std::vector<Kind> kinds()
{
    // which: 0 and 1 distinct rows; 2 equal to 0 by identity; 3 differs
    // from 0 in one identity field only.
    std::vector<Kind> out;
    out.push_back(kindOf<SEARCH_LOG_ROW>(
        "log",
        [](int w) {
            SEARCH_LOG_ROW r;
            r.time = kTime;
            // Records 0 and 2 share key 7, record 1 has 8 and record 3 has 9. Record 2 changes the
            // name alone and must still match record 0.
            r.key = w == 1 ? 8 : w == 3 ? 9 : 7;
            r.name = w == 2 ? QStringLiteral("other") : QStringLiteral("cam");
            return r;
        },
        [](QCommonTblListModel &m, int row, const SEARCH_LOG_ROW &r) { m.addLogRow(row, r); }));
    out.push_back(kindOf<ST_BOOKMARK_SEARCH_DATA>(
        "bookmark",
        [](int w) {
            ST_BOOKMARK_SEARCH_DATA r;
            r.bookmarkId = w == 1 ? 12 : w == 3 ? 13 : 11;
            r.name = w == 2 ? QStringLiteral("renamed") : QStringLiteral("door");
            r.time = kTime;
            return r;
        },
        [](QCommonTblListModel &m, int row, const ST_BOOKMARK_SEARCH_DATA &r) { m.addBookmarkRow(row, r); }));
    out.push_back(kindOf<ST_EVENT_SEARCH_DATA>(
        "event",
        [](int w) {
            ST_EVENT_SEARCH_DATA r;
            r.channelIndex = w == 1 ? 2 : 1;
            r.eventText = QStringLiteral("Motion");
            r.deviceText = w == 2 ? QStringLiteral("other") : QStringLiteral("cam");
            // One second is enough to make record 3 a different event, while the other device text
            // of record 2 is not.
            r.time = w == 3 ? kTime.addSecs(1) : kTime;
            return r;
        },
        [](QCommonTblListModel &m, int row, const ST_EVENT_SEARCH_DATA &r) { m.addEventRow(row, r); }));
    out.push_back(kindOf<ST_POS_EVENT_SEARCH_DATA>(
        "POS",
        [](int w) {
            ST_POS_EVENT_SEARCH_DATA r;
            r.identity = w == 1 ? 5 : 4;
            // Record 3 keeps identity 4 and changes the bill text, so a match on the identity
            // number alone would wrongly find it.
            r.billText = w == 3 ? QStringLiteral("bill 2") : QStringLiteral("bill 1");
            r.deviceText = w == 2 ? QStringLiteral("other") : QStringLiteral("till");
            r.time = kTime;
            return r;
        },
        [](QCommonTblListModel &m, int row, const ST_POS_EVENT_SEARCH_DATA &r) { m.addPosRow(row, r); }));
    out.push_back(kindOf<EXPORT_TASK_INFO>(
        "export",
        [](int w) {
            EXPORT_TASK_INFO r;
            // Record 3 has the id 4294967297, whose low 32 bits are 1. A comparison cut down to 32
            // bits would take it for record 0.
            r.taskId = w == 1 ? 2 : w == 3 ? (quint64(1) << 32) + 1 : 1;
            r.name = w == 2 ? QStringLiteral("b.mp4") : QStringLiteral("a.mp4");
            r.progress = w == 2 ? 70 : 10;
            return r;
        },
        [](QCommonTblListModel &m, int row, const EXPORT_TASK_INFO &r) { m.addExportRow(row, r); }));
    const Kind index = kindOf<COMMON_INDEX_DATA>(
        "index",
        [](int w) {
            COMMON_INDEX_DATA r;
            // The texts are the identity here and the key is not: record 2 has key 99 and still
            // matches. "dooR" against "door" checks that case counts.
            r.texts = w == 1 ? QStringList{"2", "gate"} : w == 3 ? QStringList{"1", "dooR"}
                                                               : QStringList{"1", "door"};
            r.key = w == 2 ? 99 : 1;
            return r;
        },
        [](QCommonTblListModel &m, int row, const COMMON_INDEX_DATA &r) {
            m.addIndexRow(row, r, false);
        });
    out.push_back(index);
    // The uuid decides: {a} matches under a new name, and {c} does not match although it is also
    // called Lobby. These records are made once and shared, whereas the other kinds make a new
    // record for each call.
    const TySpDeviceInfo devices[] = {device("{a}", "Lobby"), device("{b}", "Yard"),
                                      device("{a}", "Lobby renamed"), device("{c}", "Lobby")};
    out.push_back(kindOf<TySpDeviceInfo>(
        "device", [devices](int w) { return devices[w]; },
        [](QCommonTblListModel &m, int row, const TySpDeviceInfo &d) { m.addDeviceRow(row, d); }));
    return out;
}

class CommonTable : public RealSkinTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the skin that model() passes on. The C locale
        // fixes the decimal point, so texts such as "1.5GB" don't depend on the machine's
        // settings.
        RealSkinTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }
    std::unique_ptr<QCommonTblListModel> model(int columns = 4, int type = 1)
    {
        return std::make_unique<QCommonTblListModel>(nullptr, columns, type, realskin::skin());
    }
};

// After the two adds record 0 is in row 0 and record 1 in row 1. The remaining checks rely on that
// order.
TEST_F(CommonTable, EveryKindAddsHasFindsAndRemovesByItsIdentity)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        auto m = model();
        EXPECT_FALSE(k.has(*m, 0));  // empty model
        k.add(*m, 0, 1);
        k.add(*m, 0, 0);  // goes before the first
        ASSERT_EQ(m->rowCount(), 2);
        EXPECT_TRUE(k.has(*m, 0));
        EXPECT_TRUE(k.has(*m, 2)) << "same identity, other fields";
        EXPECT_FALSE(k.has(*m, k.stranger)) << "one identity field differs";
        QModelIndex at;
        ASSERT_TRUE(k.find(*m, 1, at));
        EXPECT_EQ(at.row(), 1);
        EXPECT_EQ(at.column(), 0);
        // Starts from a valid index, so a failed search that reset or moved it would be noticed.
        QModelIndex untouched = m->index(0, 0);
        EXPECT_FALSE(k.find(*m, k.stranger, untouched));
        EXPECT_EQ(untouched, m->index(0, 0));
        // Record 2 was never added, yet removing it takes the row of record 0 by identity. That is
        // why the next call finds nothing left to remove.
        EXPECT_TRUE(k.remove(*m, 2));
        EXPECT_FALSE(k.remove(*m, 0));
        ASSERT_EQ(m->rowCount(), 1);
        EXPECT_TRUE(k.has(*m, 1));
    }
}

TEST_F(CommonTable, KindsDoNotMatchEachOthersRows)
{
    auto m = model();
    const std::vector<Kind> all = kinds();
    for (const Kind &k : all)
        k.add(*m, m->rowCount(), 1);
    // Clears a model that holds one row of each kind, so the refill below starts from row 0 and a
    // leftover would upset the counts.
    m->removeAllRows();
    for (const Kind &k : all)
        k.add(*m, m->rowCount(), 0);
    // Every row is found only by its own kind: removing each kind's record
    // takes exactly its row.
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        EXPECT_TRUE(all[i].remove(*m, 0));
        // With seven kinds the count runs from 6 down to 0. A kind that removed another's row
        // would make that other kind's own removal fail later.
        EXPECT_EQ(m->rowCount(), int(all.size() - i - 1));
    }
    m->removeAllRows();  // empty: nothing
    EXPECT_EQ(m->rowCount(), 0);
}

// The row's texts set the length of the comparison. A probe with a fourth text still matches the
// three of the row, while one with two texts doesn't, even though both of them agree.
TEST_F(CommonTable, AnIndexRecordShorterThanTheRowsTextsIsNotEqual)
{
    auto m = model(3, 8);
    COMMON_INDEX_DATA row;
    row.texts = QStringList{"1", "door", "10"};
    m->addIndexRow(0, row, false);
    const struct {
        QStringList texts;
        bool equal;
    } cases[] = {
        {{"1", "door", "10"}, true},
        {{"1", "door", "10", "extra"}, true},
        {{"1", "door"}, false},
        {{}, false},
        {{"1", "door", "11"}, false},
    };
    for (const auto &c : cases) {
        COMMON_INDEX_DATA probe;
        probe.texts = c.texts;
        EXPECT_EQ(m->hasRecordRow(probe), c.equal) << qPrintable(c.texts.join('|'));
    }
    // A row without texts equals nothing, not even itself.
    COMMON_INDEX_DATA empty;
    m->addIndexRow(1, empty, false);
    EXPECT_FALSE(m->hasRecordRow(empty));
}

// Sizes turn to GB at 1073741824 bytes. One byte less is 1023.999999 MB, which rounds to 1024.0MB.
// States 0 and 1 offer Cancel, 2 Open, 3 Retry, and 4 gives an empty text.
TEST_F(CommonTable, ExportRowsShowSizeProgressAndAction)
{
    const struct {
        quint64 size;
        int state;
        int progress;
        const char *sizeText;
        const char *action;
        int shown;
    } cases[] = {
        {1073741824ull, 0, 0, "1.0GB", "Cancel", 0},
        {1073741823ull, 1, 50, "1024.0MB", "Cancel", 50},
        {5ull << 20, 2, 100, "5.0MB", "Open", 100},
        {3ull << 29, 3, 150, "1.5GB", "Retry", 100},
        {0, 4, -5, "0.0MB", "", 0},
    };
    auto m = model();
    quint64 id = 1;
    for (const auto &c : cases) {
        EXPORT_TASK_INFO task;
        task.taskId = id++;
        task.name = QStringLiteral("clip.mp4");
        task.size = c.size;
        task.state = c.state;
        task.progress = c.progress;
        m->addExportRow(m->rowCount(), task);
        const int row = m->rowCount() - 1;
        EXPECT_EQ(m->index(row, 0).data().toString(), "clip.mp4");
        EXPECT_EQ(m->index(row, 1).data().toString(), QString::fromLatin1(c.sizeText)) << c.size;
        EXPECT_EQ(m->index(row, 3).data().toString(), QString::fromLatin1(c.action)) << c.state;
        EXPECT_EQ(m->index(row, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // The progress cell holds a pointer to an item object, not a number, so it is checked for
        // null before use.
        auto *item = m->index(row, 2).data().value<UI::QProgressItem *>();
        ASSERT_NE(item, nullptr);
        // The item clamps to 0 to 100, so 150 shows as 100 and -5 as 0. The record read back below
        // keeps the raw value.
        EXPECT_EQ(item->percent(), c.shown) << c.progress;
        EXPECT_EQ(item->state(), c.state);
        EXPECT_EQ(m->index(row, 0).data(QCommonTblListModel::kRecordRole)
                      .value<EXPORT_TASK_INFO>()
                      .progress,
                  c.progress);
    }
    // 100 and 150 are finished, 99 would not be; last row first.
    const QModelIndexList finished = m->finishedExportRows();
    // Rows 2 and 3 hold 100 and 150. The descending order lets a caller remove them one by one
    // without shifting the rows still to come.
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished[0].row(), 3);
    EXPECT_EQ(finished[1].row(), 2);
    EXPORT_TASK_INFO almost;
    // Task 1 sits in row 0 and started at 0. At 99 the count stays at 2, and at 100 it becomes 3.
    almost.taskId = 1;
    almost.progress = 99;
    ASSERT_TRUE(m->updateExportRow(almost));
    EXPECT_EQ(m->finishedExportRows().size(), 2);
    almost.progress = 100;
    ASSERT_TRUE(m->updateExportRow(almost));
    EXPECT_EQ(m->finishedExportRows().size(), 3);
}

TEST_F(CommonTable, UpdatingAnExportRowRewritesItsCellsAndAnnouncesTheWholeRow)
{
    auto m = model();
    EXPORT_TASK_INFO task;
    task.taskId = 42;
    task.name = QStringLiteral("a.mp4");
    task.size = 10ull << 20;
    m->addExportRow(0, task);
    // Fetched before the update, to show below that the update changes this same item and doesn't
    // put a new one in the cell.
    UI::QProgressItem *item = m->index(0, 2).data().value<UI::QProgressItem *>();
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);

    EXPORT_TASK_INFO later = task;
    later.name = QStringLiteral("kept only in the record");
    later.size = 2ull << 30;
    later.state = 2;
    later.progress = 100;
    ASSERT_TRUE(m->updateExportRow(later));
    // The name cell keeps its old text although the stored record takes the new name; size, action
    // and progress do follow the update.
    EXPECT_EQ(m->index(0, 0).data().toString(), "a.mp4");
    EXPECT_EQ(m->index(0, 1).data().toString(), "2.0GB");
    EXPECT_EQ(m->index(0, 3).data().toString(), "Open");
    EXPECT_EQ(m->index(0, 2).data().value<UI::QProgressItem *>(), item);
    EXPECT_EQ(item->percent(), 100);
    EXPECT_EQ(m->index(0, 0).data(QCommonTblListModel::kRecordRole)
                  .value<EXPORT_TASK_INFO>()
                  .name,
              later.name);
    ASSERT_FALSE(changed.isEmpty());
    // Setting single cells can emit signals of its own, so the test looks at the last one, which
    // has to span columns 0 to 3. The check above keeps last() off an empty list.
    const QList<QVariant> last = changed.last();
    EXPECT_EQ(last[0].toModelIndex(), m->index(0, 0));
    EXPECT_EQ(last[1].toModelIndex(), m->index(0, 3));

    EXPORT_TASK_INFO unknown;
    unknown.taskId = 43;
    changed.clear();
    // An unknown id must change nothing, and so must not announce anything either.
    EXPECT_FALSE(m->updateExportRow(unknown));
    EXPECT_TRUE(changed.isEmpty());
    // The progress items go with their rows and the model (the leak check
    // of the sanitizer run holds this).
    m->removeRecordRow(task);
    m->addExportRow(0, task);
}

TEST_F(CommonTable, SearchRowsShowTimeTextAndTheBookmarksRegisteredDevice)
{
    // The name is left empty so that the cell has to fall back on the reported name set below.
    const TySpDeviceInfo nvr = device("{bm-nvr}", "");
    nvr->SetDeviceIndex(77);
    nvr->SetReportedName(QStringLiteral("Lobby NVR"));
    ASSERT_TRUE(QGlobalConfig::instance()->addDevice(nvr, false, false));
    auto m = model(3, 2);
    m->setDevices(QGlobalConfig::instance());
    // The date format ends in a space and the model puts another between date and time, hence the
    // two spaces in the expected text.
    m->setDateFormat(QStringLiteral("yyyy-MM-dd "));
    m->setTimeFormat(QStringLiteral("hh:mm:ss"));
    ST_BOOKMARK_SEARCH_DATA mark;
    mark.bookmarkId = 1;
    mark.name = QStringLiteral("door");
    mark.deviceIndex = 77;
    mark.time = kTime;
    m->addBookmarkRow(0, mark);
    mark.bookmarkId = 2;
    mark.deviceIndex = 78;  // no such device: the row all the same
    m->addBookmarkRow(1, mark);
    // The device leaves the hub before the cells are read. Row 0 must still say Lobby NVR, which
    // shows that the name is looked up when the row is added and not when it is displayed. It also
    // keeps the device out of later tests that use the same hub.
    QGlobalConfig::instance()->deleteDevice(nvr, false);

    // Held as plain ints, because the cells' alignment is read back with toInt().
    const int centre = Qt::AlignCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const struct {
        int row;
        int column;
        const char *text;
        int alignment;
    } cells[] = {
        {0, 0, "2024-01-05  15:04:05", centre},
        {0, 1, "door", centre},
        {0, 2, "Lobby NVR", left},
        {1, 2, "", left},
    };
    for (const auto &c : cells) {
        const QModelIndex at = m->index(c.row, c.column);
        EXPECT_EQ(at.data().toString(), QString::fromLatin1(c.text)) << c.row << "," << c.column;
        EXPECT_EQ(at.data(Qt::TextAlignmentRole).toInt(), c.alignment) << c.row << "," << c.column;
    }
}

TEST_F(CommonTable, DeviceRowsCarryNameChannelsAndCheckState)
{
    auto m = model(1, 0);
    m->setCheckable(true);
    const TySpDeviceInfo nvr = device("{nvr}", "Lobby NVR");
    // One child is enough to turn the no-channels role off for the recorder; the camera in row 1
    // has none, so its role is true.
    nvr->AddChild(device("{ch1}", "Door", 0));
    const TySpDeviceInfo lone = device("{cam}", "");
    lone->SetReportedName(QStringLiteral("reported"));
    m->addDeviceRow(0, nvr);
    // The third argument checks the row at once, which reads back as 2 (Qt::Checked), against 0
    // for the recorder added without it.
    m->addDeviceRow(1, lone, true);
    EXPECT_EQ(m->index(0, 0).data().toString(), "Lobby NVR");
    EXPECT_EQ(m->index(1, 0).data().toString(), "reported");  // the name's fallback
    EXPECT_FALSE(m->index(0, 0).data(QCommonTblListModel::kNoChannelsRole).toBool());
    EXPECT_TRUE(m->index(1, 0).data(QCommonTblListModel::kNoChannelsRole).toBool());
    EXPECT_EQ(m->index(0, 0).data(QCommonTblListModel::kCheckRole).toInt(), 0);
    EXPECT_EQ(m->index(1, 0).data(QCommonTblListModel::kCheckRole).toInt(), 2);

    EXPECT_TRUE(m->setDeviceRowChecked(nvr, true));
    EXPECT_EQ(m->checkedIndexes(0), (QModelIndexList{m->index(0, 0), m->index(1, 0)}));
    EXPECT_FALSE(m->setDeviceRowChecked(device("{none}", "x"), true));

    // Another record with the same uuid. The update finds the row by uuid, changes its text and
    // swaps the stored record for this one.
    const TySpDeviceInfo renamed = device("{nvr}", "Lobby NVR 2");
    EXPECT_TRUE(m->updateDeviceRow(renamed));
    EXPECT_EQ(m->index(0, 0).data().toString(), "Lobby NVR 2");
    EXPECT_EQ(m->index(0, 0).data(QCommonTblListModel::kRecordRole).value<TySpDeviceInfo>(),
              renamed);
    EXPECT_FALSE(m->updateDeviceRow(device("{none}", "x")));

    // Without checkable rows get no check state.
    auto plain = model(1, 0);
    plain->addDeviceRow(0, nvr, true);
    EXPECT_FALSE(plain->index(0, 0).data(QCommonTblListModel::kCheckRole).isValid());
}

TEST_F(CommonTable, EmptyFormatsGiveTheLocalesTextForASpace)
{
    auto m = model();
    EXPECT_EQ(m->formatDateTime(kTime), QLocale().toString(kTime, QStringLiteral(" ")));
    // Both formats are empty, so all that is left of the joined format is the space between them.
    EXPECT_EQ(m->formatDateTime(kTime), " ");
    m->setDateFormat(QStringLiteral("yyyy-MM-dd "));
    m->setTimeFormat(QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(m->formatDateTime(kTime), "2024-01-05  15:04:05");
}

TEST_F(CommonTable, StyledRowsAreSelectableDraggableEnabledInTheItemFont)
{
    auto m = model(2);
    QFont font(QStringLiteral("Sans"), 17);
    m->setItemFont(font);
    // The standard item model takes ownership of the inserted items, so the test doesn't delete
    // them.
    m->insertStyledRow(0, {new QStandardItem("a"), new QStandardItem("b")});
    for (int c = 0; c < 2; ++c) {
        // 37 is 1 + 4 + 32: selectable, drag enabled and enabled. The editable flag, 2, is
        // missing, so the cells can't be edited.
        EXPECT_EQ(int(m->item(0, c)->flags()), 37);
        EXPECT_EQ(m->item(0, c)->font(), font);
    }
}

// ---- the delegate

class Delegate : public CommonTable
{
protected:
    // Paints one cell without showing a view. The magenta ground is none of the colours the tests
    // expect, so a pixel the delegate left alone can't pass for a painted one.
    QImage paintCell(const QModelIndex &index, bool selected, QCommonTblDelegate &delegate)
    {
        QImage image(120, 34, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = image.rect();
        option.widget = &view;
        if (selected)
            option.state |= QStyle::State_Selected;
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    }
    QTableView view;
};

TEST_F(Delegate, TheBackgroundFollowsSelectionThenMarkAndTheLastLineIsDrawn)
{
    auto m = model(1);
    m->appendRow(new QStandardItem(QStringLiteral("plain")));
    m->appendRow(new QStandardItem(QStringLiteral("marked")));
    m->item(1)->setData(true, QCommonTblListModel::kMarkedRole);
    view.setModel(m.get());
    QCommonTblDelegate delegate(&view, true, realskin::skin());
    EXPECT_EQ(delegate.normalBackground(), *realskin::skin()->get_define_color(10));
    EXPECT_EQ(delegate.selectedBackground(), *realskin::skin()->get_define_color(2));
    EXPECT_EQ(delegate.gridPen().color(), *realskin::skin()->get_define_color(9));
    EXPECT_EQ(delegate.normalText(), *realskin::skin()->get_skin_text_color(21));
    EXPECT_TRUE(delegate.linkFont().underline());
    // Distinct colours replace the skin's, so each sampled pixel tells which rule chose it. The
    // case of row 1 selected shows that selection wins over the mark.
    const QColor normal(1, 2, 3), marked(4, 5, 6), selected(7, 8, 9);
    delegate.setBackgroundColors(normal, marked, selected, Qt::black);

    const struct {
        int row;
        bool selected;
        QColor fill;
    } cases[] = {{0, false, normal}, {1, false, marked}, {1, true, selected}, {0, true, selected}};
    for (const auto &c : cases) {
        const QImage cell = paintCell(m->index(c.row, 0), c.selected, delegate);
        EXPECT_EQ(cell.pixelColor(60, 10), c.fill) << c.row << c.selected;
        // The image is 34 pixels high, so y = 33 is its last line. The check at 32 holds the grid
        // line to one pixel.
        EXPECT_EQ(cell.pixelColor(60, 33), delegate.gridPen().color()) << "bottom line";
        EXPECT_NE(cell.pixelColor(60, 32), delegate.gridPen().color());
    }
}

TEST_F(Delegate, OnItsOwnItPaintsTheTextAndAnIconWithAnEllipsis)
{
    auto m = model(1);
    auto *item = new QStandardItem(QStringLiteral("a text far too long for the cell to hold"));
    QPixmap red(18, 18);
    red.fill(Qt::red);
    item->setIcon(QIcon(red));
    m->appendRow(item);
    view.setModel(m.get());
    QCommonTblDelegate own(&view, false, realskin::skin());
    // Differs from the first delegate in the flag alone and paints neither icon nor text.
    // Comparing the two images therefore isolates the ink of the content from the background.
    QCommonTblDelegate quiet(&view, true, realskin::skin());
    const QImage drawn = paintCell(m->index(0, 0), false, own);
    const QImage bare = paintCell(m->index(0, 0), false, quiet);
    // The icon is 18 pixels square and starts at (1, 2), so it covers x 1 to 18 and y 2 to 19, and
    // (5, 10) lies well inside.
    EXPECT_EQ(drawn.pixelColor(5, 10), QColor(Qt::red)) << "icon 1 px in, 2 px down";
    EXPECT_NE(bare.pixelColor(5, 10), QColor(Qt::red));
    EXPECT_NE(drawn, bare);
    // The text's last inked columns are the ellipsis's dots, low and flat,
    // not a letter cut off at the cell's edge.
    int last = -1;
    // Scans from the right edge towards x = 19, the first column after the icon, and stops at the
    // first column where the images differ.
    for (int x = drawn.width() - 1; x >= 19 && last < 0; --x)
        for (int y = 0; y < 32; ++y)
            if (drawn.pixel(x, y) != bare.pixel(x, y))
                last = x;
    ASSERT_GT(last, 60) << "no text";
    // Starting values outside the range, so the first differing pixel sets both. The loop then
    // measures the ink in the last six columns.
    int top = 32, bottom = -1;
    for (int x = last - 5; x <= last; ++x)
        for (int y = 0; y < 32; ++y)
            if (drawn.pixel(x, y) != bare.pixel(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // A difference of 3 allows ink four pixels high, enough for dots on the baseline but not for a
    // letter.
    EXPECT_LE(bottom - top, 3) << "ink " << top << " to " << bottom << " in the last columns up to " << last;
}

// ---- the header

class Header : public CommonTable
{
protected:
    void build(bool checkBox, const QStringList &labels, int columns = 4)
    {
        tableModel = model(columns);
        view = std::make_unique<QTableView>();
        header = new QCommonTblHeaderView(view.get(), realskin::skin(), checkBox, 2);
        // Labels are set before the header meets the model, because the titles go into the model
        // when the two are joined.
        header->setHeaderLabels(labels);
        view->setHorizontalHeader(header);
        view->setModel(tableModel.get());
        view->resize(600, 200);
        view->show();
        // Hover, clicks and paints need a window that is really on screen, so the tests go on only
        // after it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Declared before the view, so the view is destroyed first and doesn't outlast its model.
    std::unique_ptr<QCommonTblListModel> tableModel;
    std::unique_ptr<QTableView> view;
    // Belongs to the view, so a further build() replaces both, and a copy of the old pointer must
    // not be kept.
    QCommonTblHeaderView *header = nullptr;
};

TEST_F(Header, TheFirstAndLastSectionsKeepNoSortOrder)
{
    build(false, {"A", "B", "C", "D"});
    EXPECT_EQ(header->height(), QCommonTblHeaderView::kHeight);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(header->sortOrderOf(s), -1) << s;
    header->setSortIndicator(0, Qt::DescendingOrder);
    header->setSortIndicator(3, Qt::AscendingOrder);
    // -1 means no sorted column: both requests hit an end section and were refused.
    EXPECT_EQ(header->sortColumn(), -1);
    EXPECT_EQ(header->sortOrderOf(0), -1);
    EXPECT_EQ(header->sortOrderOf(3), -1);
    header->setSortIndicator(2, Qt::DescendingOrder);
    EXPECT_EQ(header->sortColumn(), 2);
    // 1 is Qt::DescendingOrder. The later request for section 0 is refused as well and must leave
    // section 2 as the sort column.
    EXPECT_EQ(header->sortOrderOf(2), 1);
    header->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(header->sortColumn(), 2);
    // A new model forgets the orders.
    auto other = model(4);
    view->setModel(other.get());
    EXPECT_EQ(header->sortOrderOf(2), -1);
}

TEST_F(Header, ADevInfoSectionKeepsTheModelsTitleButALowerCaseOneIsRetitled)
{
    tableModel = model(3);
    // Both columns start with the same title, so the outcome depends on the label alone: the exact
    // spelling DevInfo leaves it, and devinfo overwrites it.
    tableModel->setHeaderData(1, Qt::Horizontal, QStringLiteral("model's own"));
    tableModel->setHeaderData(2, Qt::Horizontal, QStringLiteral("model's own"));
    QTableView table;
    auto *h = new QCommonTblHeaderView(&table, realskin::skin(), false, 2);
    h->setHeaderLabels({"TIME", "DevInfo", "devinfo"});
    table.setHorizontalHeader(h);
    table.setModel(tableModel.get());
    EXPECT_EQ(tableModel->headerData(0, Qt::Horizontal).toString(), "TIME");
    EXPECT_EQ(tableModel->headerData(1, Qt::Horizontal).toString(), "model's own");
    EXPECT_EQ(tableModel->headerData(2, Qt::Horizontal).toString(), "devinfo");
}

TEST_F(Header, TheSortIconShowsOnTheHoveredSortedSectionOnlyWhenItFits)
{
    const struct {
        int width;
        bool icon;
    } cases[] = {{200, true}, {30, false}};
    for (const auto &c : cases) {
        // Built anew for each width, so no sort state carries over from the case before.
        build(false, {"A", "NAME", "C", "D"});
        view->setColumnWidth(0, 100);
        view->setColumnWidth(1, c.width);
        header->setSortIndicator(1, Qt::AscendingOrder);
        const QRect section(header->sectionViewportPosition(1), 0, c.width, header->height());
        // Moves the pointer into the given section but grabs section 1 each time. The two images
        // can then differ only through hovering, which at 200 pixels shows the icon and at 30 has
        // no room for it.
        auto grabAt = [&](int sectionIndex) {
            QCursor::setPos(header->viewport()->mapToGlobal(
                QPoint(header->sectionViewportPosition(sectionIndex) + 5, 20)));
            header->viewport()->repaint();
            return header->grab(section).toImage();
        };
        const QImage hovered = grabAt(1);
        const QImage elsewhere = grabAt(2);
        EXPECT_EQ(hovered != elsewhere, c.icon) << c.width;
    }
}

TEST_F(Header, OnlyAClickInsideTheIndicatorTogglesButEveryClickRepaints)
{
    build(true, {"", "NAME", "C", "D"});
    // Painted once before the box's rectangle is read. A null rectangle ends the test, since the
    // click points below are derived from it.
    header->viewport()->repaint();
    const QRect box = header->checkBoxRect();
    ASSERT_FALSE(box.isNull());
    QSignalSpy toggled(header, &QCommonTblHeaderView::signalSelectAllCheckBox);
    int paints = 0;
    struct Counter : QObject {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            // Returning false lets the event pass on, so counting the paints doesn't suppress
            // them.
            return false;
        }
    } counter(&paints);
    header->viewport()->installEventFilter(&counter);

    // The points test the edges: one pixel left of the box and one below it miss, while the top
    // left corner counts as inside. QRect::bottom() is the last row within the box, hence the + 1.
    const struct {
        QPoint at;
        bool toggles;
    } cases[] = {
        {box.center(), true},
        {QPoint(box.left() - 1, box.center().y()), false},
        {QPoint(box.center().x(), box.bottom() + 1), false},
        {box.topLeft(), true},
    };
    bool expected = false;
    for (const auto &c : cases) {
        paints = 0;
        toggled.clear();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, c.at);
        // Carried from click to click, so the state runs true, true, true, false. A miss has to
        // keep the earlier state, not clear it.
        expected = c.toggles ? !expected : expected;
        EXPECT_EQ(header->isChecked(), expected);
        EXPECT_EQ(toggled.count(), c.toggles ? 1 : 0);
        if (c.toggles)
            EXPECT_EQ(toggled.first().first().toBool(), expected);
        // The repaint is delivered by the event loop after the click, so the test waits for it,
        // for up to ten seconds. Misses must repaint too.
        EXPECT_TRUE(orvtest::waitUntil([&] { return paints > 0; }, 10000)) << "repainted";
    }
}

} // namespace
