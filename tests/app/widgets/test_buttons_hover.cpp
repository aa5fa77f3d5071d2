// The hover flag the kit's controls share: a control whose look is held by
// focus or a held-down press takes no hover from the pointer coming in, the
// same control takes it once that is over, and leaving always clears it.
#include "probes.h"

#include <widgets/colorlineedit.h>
#include <widgets/ivoralineedit.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>
#include <widgets/textcolorbutton.h>
#include <widgets/vklabel.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace probes;

namespace {

struct HoverCase
{
    const char *name;
    std::function<QWidget *(QWidget *host)> make;
    std::function<bool(QWidget *)> hovered;
    // Puts the control in the state that keeps its look, and takes it out.
    std::function<void(QWidget *, bool)> hold;
};

template <class W>
bool hoveredAs(QWidget *w)
{
    return static_cast<W *>(w)->isHovered();
}

void holdByFocus(QWidget *w, bool on) { send(w, on ? QEvent::FocusIn : QEvent::FocusOut); }

TEST(KitHover, AHeldLookTakesNoHoverUntilReleasedAndLeavingClearsIt)
{
    const HoverCase cases[] = {
        {"QVkLabel", [](QWidget *h) -> QWidget * { return new UI::QVkLabel(h); },
         hoveredAs<UI::QVkLabel>, holdByFocus},
        {"QIvoraLineEdit", [](QWidget *h) -> QWidget * { return new QIvoraLineEdit(h, 0); },
         hoveredAs<QIvoraLineEdit>, holdByFocus},
        {"QColorLineEdit", [](QWidget *h) -> QWidget * { return new QColorLineEdit(h); },
         hoveredAs<QColorLineEdit>, holdByFocus},
        {"PixmapWidget", [](QWidget *h) -> QWidget * { return new UI::PixmapWidget(h); },
         hoveredAs<UI::PixmapWidget>, holdByFocus},
        {"QTextColorButton",
         [](QWidget *h) -> QWidget * { return new UI::QTextColorButton(h, 0, QStringLiteral("b")); },
         hoveredAs<UI::QTextColorButton>,
         [](QWidget *w, bool on) { static_cast<QAbstractButton *>(w)->setDown(on); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        QWidget *w = c.make(&host);
        c.hold(w, true);
        send(w, QEvent::Enter);
        EXPECT_FALSE(c.hovered(w));
        c.hold(w, false);
        send(w, QEvent::Leave);
        send(w, QEvent::Enter);
        EXPECT_TRUE(c.hovered(w));
        send(w, QEvent::Leave);
        EXPECT_FALSE(c.hovered(w));
    }
}

TEST(KitHover, TheButtonsSignalThePointerComingInAndLeaving)
{
    QWidget host;
    UI::PsButton b(&host, 0, QStringLiteral("b"));
    QSignalSpy over(&b, &UI::PsButton::signalMouseOver);
    send(&b, QEvent::Enter);
    send(&b, QEvent::Leave);
    ASSERT_EQ(over.count(), 2);
    EXPECT_TRUE(over.at(0).at(0).toBool());
    EXPECT_FALSE(over.at(1).at(0).toBool());
    EXPECT_FALSE(b.isHovered());
}

} // namespace
