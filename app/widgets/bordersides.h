// The frame the kit's buttons, labels and fields draw around themselves:
// any of the four sides of a rectangle, in one pen.
#pragma once

class QPainter;
class QPen;
class QRect;

namespace UI {

struct BorderSides {
    bool left;
    bool top;
    bool right;
    bool bottom;
};

// Draws the asked sides of edge (corners included); the painter's pen is
// left as it was.
void drawBorderSides(QPainter &painter, const QRect &edge, const QPen &pen, BorderSides sides);

} // namespace UI
