// The page navigator, the page-number widget and the search widget against
// the real skin.
#include "owners.h"
#include "realskin.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/o2dwtitlebar.h>
#include <widgets/pagenumwidget.h>
#include <widgets/searchlineedit.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <config/globalconfig.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>

namespace {

using PagingTest = RealSkinTest;

// Types a page the way a user does: double-click, text, Return.
template <typename Field>
void typePage(Field *field, const QString &text)
{
    QTest::mouseDClick(field, Qt::LeftButton);
    // A fatal assertion leaves only this helper, not the calling test, so the caller's later
    // checks still run after a failure here.
    ASSERT_FALSE(field->isReadOnly());
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->isReadOnly());
}

} // namespace

// The navigator and the page-number widget page alike; one table for both.
template <typename Pager>
struct PagerOps;

// Holds what the typed tests cannot write the same way for both pagers, such as the constructor
// arguments and the signal name. Calls that match, like nextPage() and setPageCount(), are made on
// the pager directly.
template <>
struct PagerOps<QIvoraPageNavi>
{
    static std::unique_ptr<QIvoraPageNavi> make(QWidget *parent)
    {
        return std::make_unique<QIvoraPageNavi>(parent);
    }
    static QLineEdit *current(QIvoraPageNavi *p) { return p->currentField(); }
    static QLineEdit *count(QIvoraPageNavi *p) { return p->countField(); }
    static void previous(QIvoraPageNavi *p) { p->previousPage(); }
    static const char *updateSignal() { return SIGNAL(sigCurPageUpdate()); }
};

// The update signal has another name here. SIGNAL() turns both names into strings, so one
// QSignalSpy line serves either type.
template <>
struct PagerOps<UI::PageNumWidget>
{
    static std::unique_ptr<UI::PageNumWidget> make(QWidget *parent)
    {
        return std::make_unique<UI::PageNumWidget>(parent, 0, QString());
    }
    static QLineEdit *current(UI::PageNumWidget *p) { return p->currentField(); }
    static QLineEdit *count(UI::PageNumWidget *p) { return p->countField(); }
    static void previous(UI::PageNumWidget *p) { p->previousPage(); }
    static const char *updateSignal() { return SIGNAL(signalUpdateCurrentPage()); }
};

// Adds nothing to the skin fixture; it exists so that each typed test below is built once per type
// in Pagers.
template <typename Pager>
class PagerTest : public PagingTest
{
};

using Pagers = ::testing::Types<QIvoraPageNavi, UI::PageNumWidget>;
TYPED_TEST_SUITE(PagerTest, Pagers);

TYPED_TEST(PagerTest, CountsStepsAndWraps)
{
    using Ops = PagerOps<TypeParam>;
    QWidget parent;
    auto pager = Ops::make(&parent);
    // Page numbers are shown counting from one and padded to two characters, so index 0 reads as a
    // blank followed by 1.
    EXPECT_EQ(Ops::current(pager.get())->text(), QStringLiteral(" 1"));
    EXPECT_EQ(Ops::count(pager.get())->text(), QStringLiteral("64"));

    // The page count is 64 items divided by the page size, rounded up: 64 / 9 gives 8, 64 / 10
    // gives 7 and 64 / 64 gives 1.
    pager->setItemsPerPage(9);
    EXPECT_EQ(pager->pageCount(), 8);
    EXPECT_EQ(Ops::count(pager.get())->text(), QStringLiteral(" 8"));
    // A page size of zero cannot divide the items; it is ignored and the count of 8 stays.
    pager->setItemsPerPage(0);
    EXPECT_EQ(pager->pageCount(), 8);
    pager->setItemsPerPage(10);
    EXPECT_EQ(pager->pageCount(), 7);
    pager->setItemsPerPage(64);
    EXPECT_EQ(pager->pageCount(), 1);

    pager->setPageCount(5);
    // Five pages have the indexes 0 to 4, so these are the nearest values outside on either side.
    for (int bad : {-1, 5}) {
        pager->setCurrentPage(bad);
        EXPECT_EQ(pager->currentPage(), 0);
    }
    Ops::previous(pager.get());
    EXPECT_EQ(pager->currentPage(), 4) << "previous on the first goes to the last";
    pager->nextPage();
    EXPECT_EQ(pager->currentPage(), 0) << "next on the last goes to the first";
    pager->setCurrentPage(3);
    // Shrinking the count does not move the page. Index 3 now lies past the last index 1, and the
    // next step goes to 0 rather than to 4.
    pager->setPageCount(2);
    EXPECT_EQ(pager->currentPage(), 3) << "kept out of range until the next step";
    pager->nextPage();
    EXPECT_EQ(pager->currentPage(), 0);
}

TYPED_TEST(PagerTest, TypedEntriesWrapAndSignalEveryTime)
{
    using Ops = PagerOps<TypeParam>;
    QWidget parent;
    auto pager = Ops::make(&parent);
    QSignalSpy updates(pager.get(), Ops::updateSignal());
    // The typed number counts from one and the expected index from zero. A number past the end
    // wraps: 6 of 5 pages gives (6 - 1) % 5 = 0, and 9 of 7 gives 8 % 7 = 1. Zero and text that is
    // no number end on index 0.
    struct Case
    {
        int pages;
        const char *typed;
        int expected;
    } const cases[] = {
        {5, "5", 4}, {5, "6", 0}, {5, "0", 0}, {7, "9", 1}, {64, "64", 63}, {5, "x", 0},
    };
    int entries = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, typed " << c.typed);
        pager->setPageCount(c.pages);
        // Every case starts from the first page, so the result cannot come from the case before
        // it.
        pager->setCurrentPage(0);
        typePage(Ops::current(pager.get()), QString::fromLatin1(c.typed));
        EXPECT_EQ(pager->currentPage(), c.expected);
        // One signal per entry, even when the page stays at 0 as with "x". The exact count also
        // shows that setPageCount() and setCurrentPage() above emit none.
        EXPECT_EQ(updates.size(), ++entries);
    }
    const QValidator *validator = Ops::current(pager.get())->validator();
    ASSERT_NE(validator, nullptr);
    // validate() takes the text and the cursor position by reference, so both need to be
    // variables. The number is one above the 64 that the table accepts.
    QString text = QStringLiteral("65");
    int pos = 0;
    EXPECT_NE(validator->validate(text, pos), QValidator::Acceptable);
}

TEST_F(PagingTest, NavigatorArrowsMoveThePageBeforeLaterReceiversHearOfIt)
{
    QIvoraPageNavi navi;
    navi.setPageCount(3);
    EXPECT_EQ(navi.size(), QSize(142, 28));
    QList<int> seen;
    // Qt calls receivers in the order they were connected. These lambdas come after whatever the
    // constructor connected, so they record the page that the navigator has already moved to.
    QObject::connect(&navi, &QIvoraPageNavi::sigClickedNextBtn, [&] { seen << navi.currentPage(); });
    QObject::connect(&navi, &QIvoraPageNavi::sigClickedPrevBtn, [&] { seen << navi.currentPage(); });
    auto *next = qobject_cast<QIvoraButton *>(navi.nextButton());
    auto *prev = qobject_cast<QIvoraButton *>(navi.prevButton());
    ASSERT_TRUE(next && prev);
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(prev, Qt::LeftButton);
    QTest::mouseClick(prev, Qt::LeftButton);
    // From index 0 of three pages, next gives 1, the first previous gives 0 and the second wraps
    // round to 2, which the field shows as 3.
    EXPECT_EQ(seen, (QList<int>{1, 0, 2}));
    EXPECT_EQ(navi.currentField()->text(), QStringLiteral(" 3"));
}

TEST_F(PagingTest, PageNumberWidgetReachesItsParentByName)
{
    PageOwner owner;
    UI::PageNumWidget pager(&owner, 1, QStringLiteral("pages"));
    // The widget takes its width and height from the skin's coordinate sizes 6 and 7, so the
    // expected size is read from there too.
    EXPECT_EQ(pager.size(), QSize(realskin::skin()->get_coordinate_size(6),
                                  realskin::skin()->get_coordinate_size(7)));
    // Typing 3 selects index 2, and the owner's counter shows that its slot ran exactly once for
    // the entry.
    typePage(pager.currentField(), QStringLiteral("3"));
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(pager.currentPage(), 2);

    QWidget plain; // no such slot: no connection, no harm
    UI::PageNumWidget orphan(&plain, 1, QString());
    typePage(orphan.currentField(), QStringLiteral("2"));
    EXPECT_EQ(orphan.currentPage(), 1);

    EXPECT_EQ(pager.backgroundPixmapSize(), QSize(0, 0));
    QPixmap picture(10, 6);
    pager.setBackgroundPixmap(&picture);
    // A null picture does not clear the background: the size stays at the 10 by 6 of the picture
    // set just before.
    pager.setBackgroundPixmap(nullptr);
    EXPECT_EQ(pager.backgroundPixmapSize(), QSize(10, 6));
}

TEST(PageNumWidget, WithoutASkinBuildsPlainFields)
{
    // The skin is kept in two places, and either may still hold one from an earlier test, so both
    // are cleared before the widget is built.
    QGlobalConfig::instance()->setSkin(nullptr);
    UI::setCurrentSkin(nullptr);
    UI::PageNumWidget pager(nullptr, 0, QString());
    ASSERT_NE(pager.currentField(), nullptr);
    EXPECT_EQ(pager.currentField()->text(), QStringLiteral(" 1"));
    pager.nextPage();
    EXPECT_EQ(pager.currentField()->text(), QStringLiteral(" 2"));
}

TEST_F(PagingTest, SearchButtonIdlesWhileTheTextIsEmpty)
{
    QWidget parent;
    // The factory answers an unknown kind with null, so callers have to check the result; kind 0
    // below builds the widget.
    EXPECT_EQ(createSearchWidget(2, QString(), &parent), nullptr);
    // The search widget has both a parent and a unique_ptr. It is declared after the parent and so
    // goes first, taking itself off the parent's child list before the parent deletes its
    // children.
    std::unique_ptr<QIvoraSearch> search(createSearchWidget(0, QStringLiteral("Device name"), &parent));
    ASSERT_TRUE(search);
    auto *button = qobject_cast<QIvoraButton *>(search->button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(search->lineEdit()->placeholderText(), QStringLiteral("Device name"));
    const GUI_SKIN::BUTTONIMG *image = realskin::skin()->get_button_image(21);
    // If the skin used one picture for both states, the checks below could not tell an idle button
    // from an active one.
    ASSERT_TRUE(image && image->pressed != image->normal);

    QSignalSpy texts(search.get(), SIGNAL(sigTextChanged(QString)));
    QSignalSpy clicks(search.get(), SIGNAL(sigBtnClicked()));
    // With no text the button's normal state borrows the pressed picture; with text it goes back
    // to the normal one.
    EXPECT_EQ(button->statePixmap(UI::StateNormal), image->pressed);
    search->lineEdit()->setText(QStringLiteral("G"));
    EXPECT_EQ(button->statePixmap(UI::StateNormal), image->normal);
    EXPECT_EQ(button->statePixmap(UI::StatePressed), image->fifth);
    search->lineEdit()->clear();
    EXPECT_EQ(button->statePixmap(UI::StateNormal), image->pressed);
    // Setting "G" and clearing the field are two changes, and each is reported once.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).at(0).toString(), QStringLiteral("G"));
    // The field is empty again at this point, so the idle look changes only the picture: a click
    // is still reported.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(PagingTest, DockTitleBarFollowsItsLabel)
{
    O2DWTitleBar bar(QStringLiteral("Events"), realskin::skin());
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Events"));
    EXPECT_EQ(bar.titleLabel()->height(), 28);
    // The bar has no size of its own to offer: both hints repeat whatever size the label has at
    // the moment.
    bar.titleLabel()->resize(120, 28);
    EXPECT_EQ(bar.minimumSizeHint(), QSize(120, 28));
    EXPECT_EQ(bar.sizeHint(), QSize(120, 28));
    EXPECT_EQ(bar.palette().color(QPalette::Window), UI::defineColor(realskin::skin(), 11));
}
