// The preset and tour number pickers: what a confirm, a choice of the last
// number, a cancel and a close return to the PTZ menu.
#include "../dialogs/dialogrun.h"
#include <panels/ptzdialogs.h>

#include <config/globalconfig.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <testsupport.h>

#include <functional>
#include <memory>

namespace {

class PtzDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
        ASSERT_TRUE(skin);
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
    }
};

using dialogrun::whenRunning;

struct Kind {
    const char *title;
    const char *confirm;
    std::function<UI::QSavePresetDialog *()> make;
};

const Kind kKinds[] = {
    {"Save Preset", "Save", [] { return new UI::QSavePresetDialog; }},
    {"Go Preset", "Go", [] { return new UI::QGoPresetDialog; }},
    {"Go Tour", "Go", [] { return new UI::QGoTourDialog; }},
};

} // namespace

// Each dialog offers "1" to "256" with the numbers as their values, "1"
// first, under its own title and confirm text.
TEST_F(PtzDialogs, EachOffersTheNumbersOneTo256)
{
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.title);
        std::unique_ptr<UI::QSavePresetDialog> dialog(k.make());
        EXPECT_EQ(dialog->titleText(), k.title);
        EXPECT_EQ(dialog->okButton()->text(), k.confirm);
        EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
        QIvoraCombobox *box = dialog->numberBox();
        const QList<QIvoraComboboxItem *> items = box->itemsOfKind(QIvoraComboboxItem::Text);
        ASSERT_EQ(items.size(), 256);
        for (int n = 1; n <= 256; ++n) {
            EXPECT_EQ(items[n - 1]->text, QString::number(n));
            EXPECT_EQ(items[n - 1]->userData.toInt(), n);
        }
        EXPECT_EQ(box->currentIndex(), 0);
    }
}

// Confirming untouched gives "1", after choosing the last row "256"; the
// cancel and close buttons end the run with 0 and no number; the name is
// never filled.
TEST_F(PtzDialogs, ConfirmGivesTheChosenNumberAndCancelNothing)
{
    enum How { Confirm, ChooseLastThenConfirm, Cancel, Close };
    const struct {
        How how;
        int result;
        const char *number;
    } cases[] = {
        {Confirm, 1, "1"}, {ChooseLastThenConfirm, 1, "256"}, {Cancel, 0, ""}, {Close, 0, ""},
    };
    for (const Kind &k : kKinds) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << k.title << " " << int(c.how));
            std::unique_ptr<UI::QSavePresetDialog> dialog(k.make());
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            UI::QSavePresetDialog *d = dialog.get();
            whenRunning(*d, [d, &c] {
                switch (c.how) {
                case Confirm: d->okButton()->click(); break;
                case ChooseLastThenConfirm:
                    d->numberBox()->setCurrentIndex(255);
                    d->okButton()->click();
                    break;
                case Cancel: d->cancelButton()->click(); break;
                case Close: d->closeButton()->click(); break;
                }
            });
            EXPECT_EQ(d->exec(), c.result);
            EXPECT_EQ(d->number(), c.number);
            EXPECT_TRUE(d->name().isEmpty());
        }
    }
}

namespace {
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}
} // namespace

// The manager shows the preset table (type 6) and its buttons for "Preset",
// the tour table (type 7) and its buttons for "Tour", writing the index;
// its four table buttons only write their texts; Save ends the run with 1,
// Close with 0.
TEST_F(PtzDialogs, TheManagerSwitchesBetweenItsPresetAndTourTables)
{
    g_log.clear();
    const orvtest::ProgramDebugLog debugOn;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    UI::QPtzManageDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog.titleText(), "Manage");
    EXPECT_EQ(dialog.presetTable()->searchType(), 6);
    EXPECT_EQ(dialog.tourTable()->searchType(), 7);
    EXPECT_TRUE(dialog.presetTable()->labels().contains("PRESET NAME"));
    EXPECT_TRUE(dialog.tourTable()->labels().contains("TOUR NAME"));

    const struct {
        int index;
        bool presets;
    } cases[] = {{1, false}, {0, true}};
    for (const auto &c : cases) {
        g_log.clear();
        dialog.typeBox()->setCurrentIndex(c.index);
        EXPECT_TRUE(g_log.contains(QString("CurIndex = %1").arg(c.index))) << qPrintable(g_log.join('|'));
        EXPECT_EQ(dialog.presetTable()->isVisibleTo(&dialog), c.presets);
        EXPECT_EQ(dialog.presetCreateButton()->isVisibleTo(&dialog), c.presets);
        EXPECT_EQ(dialog.presetDeleteButton()->isVisibleTo(&dialog), c.presets);
        EXPECT_EQ(dialog.tourTable()->isVisibleTo(&dialog), !c.presets);
        EXPECT_EQ(dialog.tourCreateButton()->isVisibleTo(&dialog), !c.presets);
        EXPECT_EQ(dialog.tourDeleteButton()->isVisibleTo(&dialog), !c.presets);
    }

    g_log.clear();
    for (QIvoraButton *b : {dialog.presetCreateButton(), dialog.presetDeleteButton(), dialog.tourCreateButton(),
                            dialog.tourDeleteButton()})
        b->click();
    EXPECT_EQ(g_log, (QStringList{"Preset Create", "Preset Delete", "Tour Create", "Tour Delete"}));
    qInstallMessageHandler(previous);

    EXPECT_EQ(dialog.okButton()->text(), "Save");
    EXPECT_EQ(dialog.cancelButton()->text(), "Close");
    whenRunning(dialog, [&dialog] { dialog.okButton()->click(); });
    EXPECT_EQ(dialog.exec(), 1);
    whenRunning(dialog, [&dialog] { dialog.cancelButton()->click(); });
    EXPECT_EQ(dialog.exec(), 0);
}

namespace {

// The manager's tables paint on the flat tables' common ground: each row on
// the ground colour over a grid line, with its texts.
TEST_F(PtzDialogs, TheManagersTablesPaintTheirRowsThroughTheCommonDelegate)
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    UI::QPtzManageTblView table(nullptr, skin, 6);
    ASSERT_NE(dynamic_cast<QCommonTblDelegate *>(table.itemDelegate()), nullptr);
    for (int n = 1; n <= 2; ++n) {
        COMMON_INDEX_DATA row;
        row.kind = 6;
        row.texts = QStringList{QString::number(n), QStringLiteral("Preset %1").arg(n)};
        row.key = n;
        table.addResultRow(-1, row);
    }
    table.resize(300, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage picture = table.viewport()->grab().toImage();
    const QColor ground = *skin->get_define_color(10);
    const QColor grid = *skin->get_define_color(9);
    for (int row = 0; row < 2; ++row) {
        const QRect cell = table.visualRect(table.tableModel()->index(row, 1));
        EXPECT_EQ(picture.pixelColor(cell.right() - 3, cell.top() + 3), ground) << row;
        EXPECT_EQ(picture.pixelColor(cell.right() - 3, cell.bottom()), grid) << row;
        // Some text is drawn in the name cell, in the cell colour.
        bool text = false;
        for (int x = cell.left(); x < cell.right() && !text; ++x)
            text = picture.pixelColor(x, cell.center().y()) != ground;
        EXPECT_TRUE(text) << row;
    }
}

} // namespace
