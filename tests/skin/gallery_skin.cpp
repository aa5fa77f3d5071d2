// Draws the skin's fonts 0 to 40 and its colours, in both themes side by
// side, to a PNG for people to look at:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bin/gallery_skin [out.png]
// Without an argument it writes gallery_skin.png in $ORV_TEST_SCRATCH (or
// the working folder).
#include <leakcheck.h>
#include "skinlibrary.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

using GUI_SKIN::BUTTONCOLOR;
using GUI_SKIN::CSkinEntry;

constexpr int kColumnWidth = 640;
constexpr int kMargin = 16;
constexpr int kSwatch = 26;
constexpr int kFontRowGap = 6;
constexpr int kWidth = 2 * kColumnWidth;
// A fixed height that the rows do not adjust to: text drawn below it would be cut off, so more
// fonts or colours need a larger value.
constexpr int kHeight = 1680;

// The escapes are Hangul syllables, so each row shows how a font draws Latin letters, digits and
// Korean text together.
const QString kSample = QStringLiteral("Live view 1080p 0123 \uB098\uB214\uACE0\uB515 \uCE74\uBA54\uB77C");

// Paints both themes afresh on each paint event, theme 0 in the left half and theme 1 in the
// right. It keeps no layout between events, so the drawing depends on the two skins alone.
class Gallery : public QWidget
{
public:
    Gallery(CSkinEntry *theme0, CSkinEntry *theme1) : m_skins{theme0, theme1}
    {
        setFixedSize(kWidth, kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int theme = 0; theme < 2; ++theme)
            drawTheme(p, theme, m_skins[theme]);
    }

private:
    void drawTheme(QPainter &p, int theme, CSkinEntry *skin)
    {
        const int x0 = theme * kColumnWidth;
        p.fillRect(x0, 0, kColumnWidth, kHeight, *skin->get_define_color(11));
        auto heading = [&](int y, const QString &text) {
            p.setFont(*skin->get_font(15));
            p.setPen(*skin->get_skin_text_color(1));
            p.drawText(x0 + kMargin, y, text);
        };
        // From here y runs down the column as the baseline of the next text, and each section
        // moves it on before it draws.
        int y = kMargin + 16;
        heading(y, QStringLiteral("Theme %1: fonts 0 to 40").arg(theme));
        y += 12;

        for (quint16 id = 0; id <= 40; ++id) {
            const QFont *font = skin->get_font(id);
            QFont label = *skin->get_font(16);
            p.setFont(label);
            p.setPen(*skin->get_skin_text_color(0));
            // An id without a font takes a short line of 14 pixels, so the numbering stays
            // complete.
            if (!font) {
                y += 14;
                p.drawText(x0 + kMargin, y, QStringLiteral("%1  (not defined)").arg(id));
                continue;
            }
            // Small fonts still leave room for the label.
            y += qMax(QFontMetrics(*font).height(), 14) + kFontRowGap;
            // Qt gives a pixel size of -1 for a font that was set in points, and the label would
            // show that.
            p.drawText(x0 + kMargin, y,
                       QStringLiteral("%1  %2px w%3").arg(id).arg(font->pixelSize()).arg(font->weight()));
            p.setFont(*font);
            p.setPen(*skin->get_skin_text_color(1));
            // The samples start at a fixed 110 pixels after the labels, so the fonts can be
            // compared along one edge.
            p.drawText(x0 + kMargin + 110, y, kSample);
        }

        y += 28;
        heading(y, QStringLiteral("Define colours 0 to 18"));
        y += 8;
        y = drawSwatches(p, skin, x0, y, 19, [skin](quint16 id) { return skin->get_define_color(id); });

        y += 24;
        heading(y, QStringLiteral("Text colours 0 to 32"));
        y += 8;
        y = drawSwatches(p, skin, x0, y, 33, [skin](quint16 id) { return skin->get_skin_text_color(id); });

        y += 24;
        heading(y, QStringLiteral("Line infos 0 to 5"));
        for (quint16 id = 0; id < 6; ++id) {
            const GUI_SKIN::LINEINFO *info = skin->get_skin_line_info(id);
            // Lines of 80 pixels every 100: the last one runs from 516 to 596 and stays inside the
            // 640 pixel column.
            const int lx = x0 + kMargin + id * 100;
            p.setPen(QPen(info->color, info->width));
            p.drawLine(lx, y + 16, lx + 80, y + 16);
        }
        y += 40;

        heading(y, QStringLiteral("Text buttons: face, text and line per state"));
        y += 10;
        // Fourteen buttons in two columns make seven rows of 34 pixels.
        const quint32 buttons[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 164, 165};
        QFont small = *skin->get_font(39);
        for (size_t i = 0; i < std::size(buttons); ++i) {
            const GUI_SKIN::TEXT_BUTTON *b = skin->get_text_button_info(buttons[i]);
            // Entry 3 goes to the second column and second row, at 310 across and 34 down. The
            // five state boxes end 30 + 4 * 52 + 48 = 286 pixels from the column's start, short of
            // the next column.
            const int bx = x0 + kMargin + int(i % 2) * 310;
            const int by = y + int(i / 2) * 34;
            p.setFont(small);
            p.setPen(*skin->get_skin_text_color(0));
            p.drawText(bx, by + 18, QString::number(buttons[i]));
            drawButtonStates(p, bx + 30, by, b);
        }
    }

    // Draws count swatches in rows of eleven and returns the y below the last row, where the
    // caller goes on. It is a template so that the two lambdas, which are of different types, can
    // both be passed.
    template <typename Getter>
    int drawSwatches(QPainter &p, CSkinEntry *skin, int x0, int y, int count, Getter colorOf)
    {
        constexpr int kPerRow = 11;
        QFont small = *skin->get_font(39);
        p.setFont(small);
        for (int id = 0; id < count; ++id) {
            const QColor *c = colorOf(quint16(id));
            const int sx = x0 + kMargin + (id % kPerRow) * 56;
            const int sy = y + (id / kPerRow) * 48;
            // A checker under the swatch shows its alpha.
            p.fillRect(sx, sy, kSwatch, kSwatch, Qt::white);
            // Two black quarters on the white square make the checker. A colour that is null
            // leaves it bare, with "-" as its label.
            p.fillRect(sx, sy, kSwatch / 2, kSwatch / 2, Qt::black);
            p.fillRect(sx + kSwatch / 2, sy + kSwatch / 2, kSwatch / 2, kSwatch / 2, Qt::black);
            if (c)
                p.fillRect(sx, sy, kSwatch, kSwatch, *c);
            // QColor::name leaves out the alpha, so the label has six digits and the checker alone
            // shows how transparent a colour is.
            p.setPen(*skin->get_skin_text_color(0));
            p.drawText(sx, sy + kSwatch + 12,
                       QStringLiteral("%1 %2").arg(id).arg(c ? c->name().mid(1).toUpper() : "-"));
        }
        // Rounds the number of rows up: 19 swatches take 29 / 11 = 2 rows or 96 pixels, 33 take 43
        // / 11 = 3 rows or 144.
        return y + ((count + kPerRow - 1) / kPerRow) * 48;
    }

    void drawButtonStates(QPainter &p, int x, int y, const GUI_SKIN::TEXT_BUTTON *b)
    {
        const BUTTONCOLOR *sets[3] = {b->buttonColors, b->textColors, b->lineColors};
        // The order must match the member table in member(), since one index s serves both.
        const char *states[5] = {"nor", "prs", "hov", "dis", "sel"};
        for (int s = 0; s < 5; ++s) {
            const QColor face[3] = {member(*sets[0], s), member(*sets[1], s), member(*sets[2], s)};
            QRect r(x + s * 52, y + 2, 48, 26);
            // An unset face leaves the background as it is, while an unset line or text turns
            // magenta, so that the gap is easy to spot.
            p.fillRect(r, face[0].isValid() ? face[0] : QColor(Qt::transparent));
            p.setPen(face[2].isValid() ? face[2] : QColor(Qt::magenta));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(face[1].isValid() ? face[1] : QColor(Qt::magenta));
            p.drawText(r, Qt::AlignCenter, QString::fromLatin1(states[s]));
        }
    }

    // Picks a state's colour through pointers to members, which lets the caller loop over named
    // fields. The state must be 0 to 4, as the table has no bounds check.
    static QColor member(const BUTTONCOLOR &set, int state)
    {
        const QColor BUTTONCOLOR::*const members[5] = {&BUTTONCOLOR::normal, &BUTTONCOLOR::pressed,
                                                       &BUTTONCOLOR::hover, &BUTTONCOLOR::disabled,
                                                       &BUTTONCOLOR::fifth};
        return set.*members[state];
    }

    // Not owned. In main the two holders are declared before the gallery and so outlive it.
    CSkinEntry *m_skins[2];
};

} // namespace

int main(int argc, char **argv)
{
    orvtest::beginUnreportedAllocations();
    QApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    // Two separate skin objects, because both themes are drawn within one paint event.
    SkinPtr theme0 = loadedSkin(0, 0);
    SkinPtr theme1 = loadedSkin(1, 1);
    if (!theme0 || !theme1 || !theme0->isLoad() || !theme1->isLoad()) {
        std::fprintf(stderr, "gallery_skin: no OrvaliteV2.so beside the program\n");
        return 1;
    }
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (out.isEmpty()) {
        const QByteArray scratch = qgetenv("ORV_TEST_SCRATCH");
        // The argument is a whole file path, but the scratch variable is a folder, so the file
        // name is added in this branch alone.
        out = (scratch.isEmpty() ? QString(".") : QString::fromLocal8Bit(scratch))
              + QStringLiteral("/gallery_skin.png");
    }
    Gallery gallery(theme0.get(), theme1.get());
    gallery.show();
    // grab renders the widget into a pixmap instead of copying the screen, so the page is complete
    // even where the screen is lower than 1680 pixels.
    const QPixmap shot = gallery.grab();
    if (!shot.save(out)) {
        std::fprintf(stderr, "gallery_skin: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
