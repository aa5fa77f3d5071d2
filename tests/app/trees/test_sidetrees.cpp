// The side panel's trees: the count each writes into its section header and
// the device row the display panels select.
#include <config/globalconfig.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkmaptreeview.h>
#include <widgets/vklabel.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace UI;

// The five tree classes are handled through the common view type, while header, model and count
// are reached through functions bound to the concrete class. That lets one test body run over all
// of them.
struct TreeCase {
    const char *name;
    std::function<QVkTreeView *(QWidget *)> make;
    std::function<void(QVkTreeView *, QVkToolBoxHeader *)> setHeader;
    std::function<QVkTreeItemModel *(QVkTreeView *)> model;
    std::function<int(QVkTreeView *)> count;
};

// Wraps the calls for one tree class. The casts back to Tree are unchecked and hold only because
// the tree passed in was made by the same case's make function; the functions of two cases must
// not be mixed. Tree is named at the call, so that a lambda can be converted to the std::function
// parameter.
template <class Tree>
TreeCase treeCase(const char *name, std::function<Tree *(QWidget *)> make)
{
    return {name, [make](QWidget *p) -> QVkTreeView * { return make(p); },
            [](QVkTreeView *t, QVkToolBoxHeader *h) { static_cast<Tree *>(t)->setToolBoxHeader(h); },
            [](QVkTreeView *t) { return static_cast<Tree *>(t)->itemModel(); },
            [](QVkTreeView *t) { return static_cast<Tree *>(t)->itemCount(); }};
}

// Built once, on the first call. The list holds only factories; each test makes its own trees from
// them.
const std::vector<TreeCase> &treeCases()
{
    static const std::vector<TreeCase> cases = {
        treeCase<VkDeviceTreeView>("device",
                                   [](QWidget *p) {
                                       return new VkDeviceTreeView(p, nullptr, true, QGlobalConfig::instance(),
                                                                   QGlobalConfig::instance(),
                                                                   QGlobalConfig::instance());
                                   }),
        treeCase<VkGroupTreeView>("group",
                                  [](QWidget *p) {
                                      return new VkGroupTreeView(p, nullptr, QGlobalConfig::instance(),
                                                                 QGlobalConfig::instance(), QGlobalConfig::instance());
                                  }),
        treeCase<VkMapTreeView>("map",
                                [](QWidget *p) {
                                    return new VkMapTreeView(p, nullptr, QGlobalConfig::instance(),
                                                             QGlobalConfig::instance(), QGlobalConfig::instance());
                                }),
        treeCase<VkFavoriteTreeView>("favourite",
                                     [](QWidget *p) {
                                         return new VkFavoriteTreeView(p, nullptr, QGlobalConfig::instance(),
                                                                       QGlobalConfig::instance(),
                                                                       QGlobalConfig::instance());
                                     }),
        treeCase<VkDECTreeView>("decoder",
                                [](QWidget *p) {
                                    return new VkDECTreeView(p, nullptr, QGlobalConfig::instance(),
                                                             QGlobalConfig::instance(), QGlobalConfig::instance());
                                }),
    };
    return cases;
}

TEST(SideTrees, TheCountLabelShowsTheModelsCountAndNothingForZero)
{
    for (const TreeCase &c : treeCases()) {
        SCOPED_TRACE(c.name);
        QWidget host;
        // The header lives on the stack but has the host as parent. Being declared after the host,
        // it is destroyed first and takes itself out of the host's children, so it is not deleted
        // twice.
        QVkToolBoxHeader header(&host, nullptr, false);
        // Starts with a text that is neither a count nor empty, so a label nobody wrote to would
        // be noticed.
        auto *count = new QVkLabel(QStringLiteral("x"));
        count->setLabelName(QStringLiteral("volumeLabel"));
        header.addLabel(count);
        QVkTreeView *tree = c.make(&host);
        c.setHeader(tree, &header);
        QVkTreeItemModel *model = c.model(tree);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(c.count(tree), 0);

        model->setCount(12);
        // The label may be written a little later than the count is set, so its text is polled for
        // up to two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("12"), 2000);
        EXPECT_EQ(c.count(tree), 12);
        model->setCount(0);
        // Zero clears the label instead of showing "0".
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QString(), 2000);
    }
}

TEST(SideTrees, SelectDeviceSelectsTheTopLevelRowWithTheDevicesKey)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    VkDeviceTreeView tree(nullptr, nullptr, false, hub, hub, hub);
    QVkTreeItemModel *model = tree.itemModel();
    // Owns the records. The items store only raw pointers to them, so this list has to stay alive
    // while the tree is used.
    std::vector<std::unique_ptr<DEVICE_INFO>> records;
    for (const char *key : {"{a}", "{b}", "{c}"}) {
        records.push_back(std::make_unique<DEVICE_INFO>());
        records.back()->SetUuid(QString::fromLatin1(key));
        auto *item = new QStandardItem(QString::fromLatin1(key));
        // Each row carries the record pointer under role 258 and the device's key under role 260,
        // so rows can be matched by key.
        item->setData(QVariant::fromValue(records.back().get()), 258);
        item->setData(records.back()->GetUuid(), 260);
        model->appendRow(item);
    }
    // Starts from row 0, so that ending on "{b}" shows a real change of selection.
    tree.setCurrentIndex(tree.model()->index(0, 0));

    // A separate object that shares only its key with the record in the tree; a comparison by
    // pointer would not find the row.
    auto wanted = TySpDeviceInfo::create();
    wanted->SetUuid(QStringLiteral("{b}"));
    tree.selectDevice(wanted);
    QModelIndexList selected = tree.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), QStringLiteral("{b}"));

    auto unknown = TySpDeviceInfo::create();
    unknown->SetUuid(QStringLiteral("{z}"));
    // A key that no row has leaves the earlier selection alone instead of clearing it.
    tree.selectDevice(unknown);
    selected = tree.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), QStringLiteral("{b}"));
}

TEST(SideTrees, TheFilterReachesTheRowsThroughTheTreesProxy)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    VkGroupTreeView tree(nullptr, nullptr, hub, hub, hub);
    for (const char *name : {"Lobby", "Garage", "lobby east"})
        tree.itemModel()->appendRow(new QStandardItem(QString::fromLatin1(name)));
    // The search ignores case and matches part of a name: "LOBBY" keeps "Lobby" and "lobby east"
    // and drops "Garage".
    tree.slotKeyboardSearch(QStringLiteral("LOBBY"));
    // Counted on the view's own model, which is the filtered one, and not on itemModel(), where
    // the three rows were added.
    EXPECT_EQ(tree.model()->rowCount(), 2);
}

} // namespace
