// The camera direction editor at the properties dock's size, driven by the
// mouse: turning the direction, dragging the handles to set the angle, and
// what it draws with editing on and off.
#include "mapscene.h"
#include "mousedrive.h"

#include <maps/devicepropertyview.h>

#include <QSignalSpy>

namespace {

// The tests' points are written for a 140 by 140 view, with the centre at (70, 70), direction 0
// pointing right and angles growing counter-clockwise. Changing the size in SetUp shifts the
// centre and breaks those numbers.
class DirectionEditorTest : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        editor = std::make_unique<DevicePropertyView>();
        editor->resize(140, 140);
        editor->setEditable(true);
        editor->show();
        // Mouse points are mapped to global ones, so the window has to be on screen first. A
        // failed assertion here also skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        QApplication::processEvents();
    }
    // Takes viewport coordinates, which the tests also use for scene points such as a handle's
    // centre. Fractions are rounded to the nearest pixel.
    QPoint global(const QPointF &p) const { return editor->viewport()->mapToGlobal(p.toPoint()); }
    void click(const QPointF &p)
    {
        mousedrive::press(editor.get(), global(p));
        mousedrive::release(editor.get(), global(p));
    }
    // Renders the viewport one to one, so a pixel in the image has the same coordinates as a mouse
    // point. The black fill gives a known value to pixels the view leaves unpainted.
    QImage picture() const
    {
        QImage image(editor->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        editor->render(&painter, QRectF(image.rect()), editor->viewport()->rect());
        return image;
    }
    DeviceRangeItem *range() { return editor->propertyScene()->rangeItem(); }

    std::unique_ptr<DevicePropertyView> editor;
};

TEST_F(DirectionEditorTest, AClickOutsideTheHandlesTurnsTheDirectionOnce)
{
    EXPECT_EQ(range()->radius(), 60) << "half the smaller side less 10";
    QSignalSpy turned(editor.get(), &DevicePropertyView::sigDirectionChange);
    const struct {
        QPointF at;
        double direction;
        int reports;
    } cases[] = {
        {{20, 70}, 180, 1},
        {{20, 70}, 180, 0},  // the same spot again
        {{70, 10}, 90, 1},
        {{70, 130}, 270, 1},
        {{70, 70}, 270, 0},  // the centre has no direction
    };
    // The cases build on each other: the second repeats the first, and the centre click has to
    // keep the 270 set before it.
    for (const auto &c : cases) {
        turned.clear();
        click(c.at);
        EXPECT_EQ(turned.size(), c.reports) << c.at.x() << "," << c.at.y();
        if (c.reports)
            EXPECT_DOUBLE_EQ(turned.first().first().toDouble(), c.direction);
        EXPECT_DOUBLE_EQ(range()->getDirection(), c.direction);
        // Qt rotates items clockwise while the direction grows counter-clockwise, hence the
        // subtraction: direction 90 is a rotation of 270.
        EXPECT_DOUBLE_EQ(editor->propertyScene()->imageItem()->rotation(), 360 - c.direction)
            << "the icon turns with it";
    }
}

TEST_F(DirectionEditorTest, AHandleDraggedOntoTheLineGivesZeroAndNeverMoreThan360)
{
    // The expected angles below are measured from a direction line that points right.
    ASSERT_EQ(range()->getDirection(), 0);
    QSignalSpy angles(editor.get(), &DevicePropertyView::sigAngleChange);
    QSignalSpy turned(editor.get(), &DevicePropertyView::sigDirectionChange);
    const QPointF handle = range()->firstHandle().center();
    mousedrive::press(editor.get(), global(handle));
    const struct {
        QPointF to;
        double angle;
    } moves[] = {
        {{110, 70}, 0},     // on the direction line
        {{70, 20}, 180},    // straight up: 90 off the line, twice that
        {{20, 70}, 360},    // opposite the direction: the most there is
        {{20, 69}, 358},
        {{70, 120}, 180},
    };
    // The angle is twice the pointer's distance from the direction line. For (20, 69) that is
    // about 178.85 degrees, doubled 357.7, expected as 358.
    for (const auto &m : moves) {
        mousedrive::move(editor.get(), global(m.to));
        EXPECT_EQ(editor->getAngle(), m.angle) << m.to.x() << "," << m.to.y();
        EXPECT_LE(editor->getAngle(), 360);
    }
    mousedrive::release(editor.get(), global({70, 120}));
    // One report for each of the five moves; the release at the last point adds none.
    EXPECT_EQ(angles.size(), 5);
    EXPECT_TRUE(turned.isEmpty()) << "a handle drag leaves the direction";
    EXPECT_EQ(range()->getConeAngle(), 45) << "the cone follows only through setAngle";
    // Feeding the handles' angle back in is what brings the cone from 45 to 180.
    editor->setAngle(editor->getAngle());
    EXPECT_EQ(range()->getConeAngle(), 180);
}

TEST_F(DirectionEditorTest, WithEditingOffThereAreNoHandles)
{
    const QPoint handle = range()->firstHandle().center().toPoint();
    // This near-white marks a drawn handle, and its absence after setEditable(false) shows that
    // the handle is gone.
    EXPECT_EQ(picture().pixelColor(handle), QColor(250, 250, 250));
    editor->setEditable(false);
    EXPECT_NE(picture().pixelColor(handle), QColor(250, 250, 250));
    QSignalSpy angles(editor.get(), &DevicePropertyView::sigAngleChange);
    QSignalSpy turned(editor.get(), &DevicePropertyView::sigDirectionChange);
    // With no handle to grab, the same press counts as a click on the disc and turns the direction
    // at once.
    mousedrive::press(editor.get(), global(handle));
    mousedrive::move(editor.get(), global({20, 70}));
    mousedrive::release(editor.get(), global({20, 70}));
    EXPECT_TRUE(angles.isEmpty());
    EXPECT_EQ(turned.size(), 2) << "the press and the drag turn the direction";
    EXPECT_EQ(range()->getDirection(), 180);
}

TEST_F(DirectionEditorTest, SetAngleMovesTheConeButNotTheHandles)
{
    const QRectF first = range()->firstHandle();
    QSignalSpy angles(editor.get(), &DevicePropertyView::sigAngleChange);
    editor->setAngle(90);
    EXPECT_EQ(range()->getConeAngle(), 90);
    // getAngle reads the handles, which are still at their initial 45; it is not the 90 halved.
    EXPECT_EQ(editor->getAngle(), 45);
    EXPECT_EQ(range()->firstHandle(), first);
    EXPECT_TRUE(angles.isEmpty());
    QSignalSpy turned(editor.get(), &DevicePropertyView::sigDirectionChange);
    editor->setDirection(30);
    EXPECT_EQ(turned.size(), 1);
    editor->setDirection(30);
    EXPECT_EQ(turned.size(), 1);
    // The colour: the square, the disc and cone from it.
    editor->setColor(QColor(248, 184, 0));
    EXPECT_EQ(editor->propertyScene()->bkItem()->getColor(), QColor(248, 184, 0));
    // The alpha values are fractions of 255: 51 is 20 percent for the disc, 102 is 40 percent for
    // the cone.
    EXPECT_EQ(range()->getRangeColor(), QColor(248, 184, 0, 51));
    EXPECT_EQ(range()->getConeColor(), QColor(248, 184, 0, 102));
    EXPECT_EQ(picture().pixelColor(86, 72), QColor(248, 184, 0)) << "the square beside the icon";
}

TEST_F(DirectionEditorTest, AnImageThatDoesNotLoadKeepsTheIcon)
{
    DeviceImageItem *image = editor->propertyScene()->imageItem();
    ASSERT_FALSE(image->pixmap().isNull()) << "the default icon is shown from the start";
    EXPECT_TRUE(image->getImagePath().isEmpty());
    // A pixmap's cache key changes when another pixmap takes its place, so an equal key proves
    // that the icon was not replaced.
    const qint64 shown = image->pixmap().cacheKey();
    editor->setDeviceImage("/no/such/picture.png");
    editor->setDeviceImage("");
    EXPECT_EQ(image->pixmap().cacheKey(), shown);
    EXPECT_TRUE(image->getImagePath().isEmpty());
    editor->setDeviceImage(":/OrvaliteV2/images/ic_menu_list_ptz_press.png");
    EXPECT_NE(image->pixmap().cacheKey(), shown);
    EXPECT_EQ(image->getImagePath(), ":/OrvaliteV2/images/ic_menu_list_ptz_press.png");
    // Still centred.
    EXPECT_EQ(image->pos(), QPointF((140 - image->boundingRect().width()) / 2,
                                    (140 - image->boundingRect().height()) / 2));
}

} // namespace
