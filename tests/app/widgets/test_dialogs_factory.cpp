// The widget factory against the real skin: what each type number gives,
// probed on the made controls.
#include "probes.h"
#include "realskin.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoradroplist.h>
#include <widgets/ivoralineedit.h>
#include <widgets/loaddingdlg.h>
#include <widgets/psbutton.h>
#include <widgets/widgetfactory.h>

#include <config/globalconfig.h>

#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

using FactoryTest = RealSkinTest;

// A negative id stands for no colour and gives a fully transparent pixel.
QRgb colourOf(int defineId)
{
    return defineId < 0 ? 0u : UI::defineColor(realskin::skin(), quint16(defineId)).rgb();
}

// The pixel as "#rrggbb", or "none" when nothing is painted there.
std::string pixelName(QRgb px)
{
    // Alpha only decides between painted and not painted; the name itself holds no alpha, so a
    // partly transparent pixel is named by its colour alone.
    return qAlpha(px) == 0 ? "none" : QColor(px).name().toStdString();
}

// Uses the same word "none" as pixelName for a negative id, so table entries and probed pixels
// compare as plain strings.
std::string expected(int defineId)
{
    return defineId < 0 ? "none" : pixelName(colourOf(defineId));
}

} // namespace

// Walks each button type through its states on one button and compares single pixels with the
// skin's colours. The order of the state changes matters, because each probe builds on the state
// left by the one before.
TEST_F(FactoryTest, ButtonTypesCarryTheirFlagsColoursBordersAndText)
{
    struct Case
    {
        int type;
        // The flags the type brings by itself. The caller's extra 0x800 is added to them: type 0
        // ends up with 0x1d | 0x800 = 0x81d.
        int flags;
        // Ids of skin colours, with -1 where the type paints no fill.
        int fill[4]; // normal, hover, pressed, disabled
        int border;
        bool showsText;
    } const cases[] = {
        {0, 0x1d, {9, 10, 2, 9}, -1, false},      {1, 0x25, {11, 10, 2, 11}, -1, true},
        {2, 0x7a5, {11, 10, 2, 11}, 9, true},     {3, 0x35, {11, 10, 2, 11}, -1, true},
        {4, 0x7b5, {10, 9, 2, 10}, 17, true},     {5, 0x17, {10, 9, 2, 10}, -1, false},
        {6, 0x15, {11, 10, 2, 11}, -1, false},    {7, 0x15, {-1, 9, 2, -1}, -1, false},
        {8, 0x11, {-1, -1, -1, -1}, -1, false},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The button has a parent and also a unique_ptr. That works because it is deleted first,
        // and a deleted child takes itself off its parent's list.
        std::unique_ptr<QIvoraButton> button(
            createButton(c.type, 100, 40, QStringLiteral("Apply"), 2, kImageButton, &parent, 0x800));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->flags(), c.flags | 0x800);
        EXPECT_EQ(button->size(), QSize(100, 40));
        // Equal minimum and maximum sizes are what makes a size fixed in Qt.
        EXPECT_EQ(button->minimumSize(), button->maximumSize());
        // A type that shows no text does not store it either: text() is empty.
        EXPECT_EQ(button->text(), c.showsText ? QStringLiteral("Apply") : QString());
        EXPECT_EQ(button->statePixmap(UI::StateNormal) != nullptr, c.type != 1 && c.type != 2)
            << "types 1 and 2 ignore the image";

        // Three pixels in from the corner, which is past the border of the types that have one.
        const QPoint inside(3, 3);
        EXPECT_EQ(pixelName(probes::shot(button.get()).pixel(inside)), expected(c.fill[0]));
        probes::send(button.get(), QEvent::Enter);
        EXPECT_EQ(pixelName(probes::shot(button.get()).pixel(inside)), expected(c.fill[1]));
        button->setDown(true);
        // Pressed is probed with the Enter still in effect, so it has to outrank hover.
        EXPECT_EQ(pixelName(probes::shot(button.get()).pixel(inside)), expected(c.fill[2]));
        button->setDown(false);
        button->setEnabled(false);
        // The button is still hovered here as well, so the disabled fill must win over the hover
        // one.
        EXPECT_EQ(pixelName(probes::shot(button.get()).pixel(inside)), expected(c.fill[3]));
        // Enabling the button and sending Leave puts it back to normal for the border check below.
        button->setEnabled(true);
        probes::send(button.get(), QEvent::Leave);

        const QImage normal = probes::shot(button.get());
        // The middle of the left edge and of the top edge are probed. Without a border the fill
        // must run right up to the edge.
        if (c.border >= 0) {
            EXPECT_EQ(pixelName(normal.pixel(0, 20)), expected(c.border));
            EXPECT_EQ(pixelName(normal.pixel(50, 0)), expected(c.border));
        } else {
            EXPECT_EQ(pixelName(normal.pixel(0, 20)), expected(c.fill[0]));
        }
    }
}

// A side of -1 means not given, while 0 is a real size: 0 x 0 is fixed, 80 x -1 is not.
TEST_F(FactoryTest, ButtonSizeIsFixedOnlyWhenBothSidesAreGivenAndType9IsNull)
{
    QWidget parent;
    struct Case
    {
        int width, height;
        bool fixed;
    } const cases[] = {{0, 0, true}, {80, 30, true}, {-1, 30, false}, {80, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::unique_ptr<QIvoraButton> b(createButton(1, c.width, c.height, QString(), 0, 0, &parent));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->minimumSize() == b->maximumSize(), c.fixed);
    }
    // Types just outside the range 0 to 8, on either side, give null.
    EXPECT_EQ(createButton(9, 10, 10, QString(), 0, 0, &parent), nullptr);
    EXPECT_EQ(createButton(-1, 10, 10, QString(), 0, 0, &parent), nullptr);
    // The loop's buttons were deleted with their pointers, so a child found here would have been
    // left behind by a refused call.
    EXPECT_TRUE(parent.findChildren<QIvoraButton *>().isEmpty());
}

TEST_F(FactoryTest, ImageKindsGiveTheirStatePictures)
{
    QWidget parent;
    // A button image with a fifth picture.
    const GUI_SKIN::BUTTONIMG *image = realskin::skin()->get_button_image(108);
    ASSERT_TRUE(image && image->fifth);
    // Type 0 uses the fifth picture for the selected state; types 3 and 4 leave that state without
    // a picture.
    for (int type : {0, 3, 4}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QIvoraButton> b(createButton(type, 60, 30, QString(), 108, kImageButton, &parent));
        // Pointers are compared, not pixels: the button refers to the skin's own pictures.
        EXPECT_EQ(b->statePixmap(UI::StateNormal), image->normal);
        EXPECT_EQ(b->statePixmap(UI::StateHover), image->hover);
        EXPECT_EQ(b->statePixmap(UI::StatePressed), image->pressed);
        EXPECT_EQ(b->statePixmap(UI::StateDisabled), image->disabled);
        EXPECT_EQ(b->statePixmap(UI::StateSelected), type == 0 ? image->fifth : nullptr);
    }

    const GUI_SKIN::PIXIMG *pixmap = realskin::skin()->get_pixmap_image(22);
    ASSERT_TRUE(pixmap && pixmap->pixmap);
    // A plain pixmap has one picture only, and the button uses that same object for each state.
    std::unique_ptr<QIvoraButton> p(createButton(5, 60, 30, QString(), 22, kImagePixmap, &parent));
    for (int state = 0; state < UI::StateCount; ++state)
        EXPECT_EQ(p->statePixmap(state), pixmap->pixmap);

    quint16 iconId = 0;
    const GUI_SKIN::ICONIMG *icon = nullptr;
    // Takes the first usable icon the skin has below id 400 instead of naming one. The loop stops
    // as soon as icon is set, so iconId belongs to it.
    for (quint16 id = 0; id < 400 && !icon; ++id) {
        const GUI_SKIN::ICONIMG *r = realskin::skin()->get_icon_image(id);
        if (r && r->icon && r->width > 0) {
            icon = r;
            iconId = id;
        }
    }
    ASSERT_TRUE(icon);
    const QSize size(icon->width, icon->height);
    // Icon pictures are rendered on request, so they are compared by content and not by pointer.
    // Hover and pressed share the Active picture.
    const QImage activePicture = icon->icon->pixmap(size, QIcon::Active, QIcon::Off).toImage();
    for (int type : {6, 4}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QIvoraButton> b(createButton(type, 60, 30, QString(), iconId, kImageIcon, &parent));
        ASSERT_TRUE(b->statePixmap(UI::StateHover) && b->statePixmap(UI::StatePressed));
        EXPECT_EQ(b->statePixmap(UI::StateHover)->toImage(), activePicture);
        EXPECT_EQ(b->statePixmap(UI::StatePressed)->toImage(), activePicture);
        EXPECT_EQ(b->statePixmap(UI::StateNormal)->toImage(),
                  icon->icon->pixmap(size, QIcon::Normal, QIcon::Off).toImage());
        // Type 6 has a picture for the selected state and type 4 has none, the same split as
        // between types 0 and 4 above.
        EXPECT_EQ(b->statePixmap(UI::StateSelected) == nullptr, type == 4);
    }

    // An unknown image kind does not stop the button from being made; it just gets no pictures,
    // although 108 is a good id for a button image.
    std::unique_ptr<QIvoraButton> none(createButton(6, 60, 30, QString(), 108, 7, &parent));
    EXPECT_EQ(none->statePixmap(UI::StateNormal), nullptr);
}

TEST_F(FactoryTest, ComboBoxRangesAndDropListsBySubtype)
{
    QWidget parent;
    EXPECT_EQ(createComboBox(7, 0, &parent), nullptr);
    EXPECT_EQ(createComboBox(0, 5, &parent), nullptr);
    EXPECT_EQ(createComboBox(-1, 0, &parent), nullptr);

    // The lambda returns the style by value, so the result stays valid after the combo box is
    // deleted at its end.
    auto listOf = [&](int subtype) {
        std::unique_ptr<QIvoraCombobox> combo(createComboBox(0, subtype, &parent));
        return combo->droplist()->listStyle();
    };
    const COMBO_STYLE_T one = listOf(1);
    const COMBO_STYLE_T four = listOf(4);
    const COMBO_STYLE_T zero = listOf(0);
    // Subtypes 1 and 4 must give the same list style in each state. The checks after the loop show
    // that subtype 0 differs, for instance in the selected background.
    for (int s = 0; s < COMBO_STYLE_T::StateCount; ++s) {
        EXPECT_EQ(one.textColors[s], four.textColors[s]);
        EXPECT_EQ(one.backgroundColors[s], four.backgroundColors[s]);
        EXPECT_EQ(one.borderColors[s], four.borderColors[s]);
    }
    EXPECT_EQ(one.font, four.font);
    EXPECT_EQ(one.backgroundColors[COMBO_STYLE_T::Selected].rgb(), colourOf(4));
    EXPECT_EQ(zero.backgroundColors[COMBO_STYLE_T::Selected].rgb(), colourOf(0));
    EXPECT_EQ(zero.backgroundColors[COMBO_STYLE_T::Pressed].rgb(), colourOf(2));
    EXPECT_EQ(zero.borderColors[COMBO_STYLE_T::Hovered].rgb(), colourOf(0));
    EXPECT_EQ(zero.textColors[COMBO_STYLE_T::Disabled].rgb(), colourOf(16));
}

TEST_F(FactoryTest, LineEditTypesDrawBorderOnlyWhileFocusedAndType2IsBare)
{
    QWidget parent;
    EXPECT_EQ(createLineEdit(5, QString(), &parent), nullptr);
    for (int type : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        std::unique_ptr<QIvoraLineEdit> edit(createLineEdit(type, QStringLiteral("Name"), &parent));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->placeholderText(), QStringLiteral("Name"));
        // Types 0, 1 and 4 have a background and a border, types 2 and 3 have neither.
        const bool framed = type != 2 && type != 3;
        const int attrs = edit->attributes();
        EXPECT_EQ(bool(attrs & QIvoraLineEdit::eLEA_DrawBGColor), framed);
        // Compared with the whole mask, so a value with only part of its bits set would not pass.
        EXPECT_EQ((attrs & QIvoraLineEdit::eLEA_DrawBorder) == QIvoraLineEdit::eLEA_DrawBorder, framed);
        EXPECT_EQ(edit->stateFont(QIvoraLineEdit::Normal),
                  realskin::skin()->get_font(type == 2 ? 31 : 37));
        for (int state = 0; state < QIvoraLineEdit::StateCount; ++state) {
            // Even a framed type has a valid border colour in the focused state only; the other
            // states must hold an invalid one.
            const bool bordered = framed && state == QIvoraLineEdit::Focused;
            EXPECT_EQ(edit->borderColor(state).isValid(), bordered) << state;
        }
        if (framed)
            EXPECT_EQ(edit->borderColor(QIvoraLineEdit::Focused).rgb(), colourOf(0));
    }
    std::unique_ptr<QIvoraLineEdit> extra(createLineEdit(2, QString(), &parent, 0x4));
    // Type 2 brings 0x1 itself, and the caller's 0x4 is added to it.
    EXPECT_EQ(extra->attributes(), 0x5);
}

TEST_F(FactoryTest, CheckAndRadioBoxesTakeTheirPicturesAndLabels)
{
    QWidget parent;
    EXPECT_EQ(createCheckBox(3, QString(), 8, &parent), nullptr);
    EXPECT_EQ(createRadioBox(2, QString(), &parent), nullptr);
    std::unique_ptr<QIvoraCheckBox> plain(createCheckBox(0, QStringLiteral("x"), 8, &parent));
    // Type 0 has no label even when a text is passed in; type 1 makes one.
    EXPECT_EQ(plain->label(), nullptr);
    std::unique_ptr<QIvoraCheckBox> labelled(createCheckBox(1, QStringLiteral("Remember"), 8, &parent));
    ASSERT_NE(labelled->label(), nullptr);
    std::unique_ptr<QIvoraRadioBox> radio(createRadioBox(1, QStringLiteral("Live"), &parent));
    ASSERT_NE(radio->label(), nullptr);
}

TEST_F(FactoryTest, LinesLoadingDialogAndUuid)
{
    // No parent is involved, so the unique_ptr is the line's only owner.
    std::unique_ptr<QFrame> h(createHLine(Qt::red, 1));
    EXPECT_EQ(h->parent(), nullptr);
    EXPECT_EQ(h->frameShape(), QFrame::HLine);
    EXPECT_EQ(h->maximumHeight(), 1);
    // QFrame draws a plain line in the WindowText colour, so that is where the line's colour has
    // to go.
    EXPECT_EQ(h->palette().color(QPalette::WindowText), QColor(Qt::red));
    std::unique_ptr<QFrame> v(createVLine(Qt::blue, 1));
    EXPECT_EQ(v->frameShape(), QFrame::VLine);
    EXPECT_EQ(v->maximumWidth(), 1);

    QWidget parent;
    QLoaddingDlg *dialog = createLoadingDialog(QStringLiteral("Please wait."), &parent);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_NE(dialog->closeButton(), nullptr);
    // isVisible() would be false for any child of a dialog not yet shown. isHidden() tells that
    // the button stays away once the dialog appears.
    EXPECT_TRUE(dialog->closeButton()->isHidden());
    delete dialog;

    const QString uuid = createUuidString();
    EXPECT_TRUE(uuid.startsWith('{') && uuid.endsWith('}'));
    EXPECT_FALSE(QUuid(uuid).isNull());
    EXPECT_NE(uuid, createUuidString());
}

TEST(WaitWithEvents, RunsQueuedEventsWhileItWaitsButNotBelowOneStep)
{
    QObject receiver;
    int ran = 0;
    // A timer of 0 ms fires at the next round of event processing, so ran shows whether the wait
    // processed events at all.
    QTimer::singleShot(0, &receiver, [&] { ++ran; });
    waitWithEvents(9);
    EXPECT_EQ(ran, 0) << "below one step it returns at once";

    QElapsedTimer clock;
    clock.start();
    waitWithEvents(1500);
    EXPECT_EQ(ran, 1);
    EXPECT_GE(clock.elapsed(), 1500);
}

TEST(WaitWithEvents, TheTimeTheEventsTakeDoesNotLengthenTheWait)
{
    // Each step's events take 8 ms: steps of a fixed 10 ms sleep would make
    // the 300 ms wait last 540 ms.
    QObject receiver;
    QTimer slow;
    // With interval 0 the timer is due again in each round, which puts 8 ms of work into each step
    // of the wait.
    slow.setInterval(0);
    int ran = 0;
    QObject::connect(&slow, &QTimer::timeout, &receiver, [&] {
        ++ran;
        QThread::msleep(8);
    });
    slow.start();
    QElapsedTimer clock;
    clock.start();
    waitWithEvents(300);
    const qint64 took = clock.elapsed();
    slow.stop();
    EXPECT_GE(took, 300);
    // The limit lies between the 300 ms asked for and the 540 ms a wait with fixed sleeps would
    // take, leaving room for a slow machine.
    EXPECT_LT(took, 420);
    EXPECT_GE(ran, 15) << "the events still run after every step";
}
