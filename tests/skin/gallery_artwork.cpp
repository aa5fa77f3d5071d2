// Contact sheet of the skin's pictures on define colour 9, as the loaded
// skin serves them: button images in their five states, icons in their
// four modes, pixmaps, and the video view pictures. Pages of 1366 x 768
// for people to look at:
//   xvfb-run -a -s "-screen 0 1366x768x24" env QT_QPA_PLATFORM=xcb bin/gallery_artwork [dir]
// Without a folder it writes gallery_artwork_N.png in $ORV_TEST_SCRATCH (or
// the working folder). Pictures are drawn at their own size, except the
// splash frames' overview row, marked as scaled.
#include <leakcheck.h>
#include "skinlibrary.h"

#include <skin/skinentry.h>
#include <skin/skinrows.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <vector>

namespace {

using GUI_SKIN::CSkinEntry;

// The window in main is fixed to this same size, so one page fills one saved picture exactly.
constexpr int kPageWidth = 1366;
constexpr int kPageHeight = 768;
constexpr int kMargin = 12;
constexpr int kGap = 3;       // between the pictures of one cell
constexpr int kCellGap = 14;  // between cells
constexpr int kLabelHeight = 12;
constexpr int kTitleHeight = 24;

// One labelled group of pictures; null pictures leave a dotted slot, empty
// ones (no file in the bundle) a red cross.
struct Cell {
    QString label;
    // Borrowed pointers: what they point to must stay alive and in place until Sheet::add has
    // drawn the cell.
    std::vector<const QPixmap *> pictures;
    // Once pictures holds addresses of these elements, the vector must not grow and the cell must
    // not be copied, because a copy's pointers would still lead to the first cell's elements.
    std::vector<QPixmap> owned;  // pictures made for the sheet (icon modes)
    QSize slot;                  // size of one slot: the largest picture

    // The gap after the last slot is taken off again: five slots of 20 give 5 * 23 - 3 = 112. A
    // cell without pictures would come to -3, which the label width overrides.
    int width() const
    {
        return qMax(int(pictures.size()) * (slot.width() + kGap) - kGap, labelWidth());
    }
    // An estimate of 6 pixels a character for the 10 pixel label font, not a measurement. "147"
    // gives 22 and is raised to 24, "40 (1/4)" gives 52.
    int labelWidth() const { return qMax(24, label.size() * 6 + 4); }
    int height() const { return kLabelHeight + qMax(slot.height(), 8); }
};

// Places cells from left to right, wraps to a new row and opens a further page when a row does not
// fit. m_x and m_y are the top left corner of the next cell. newPage must have run before the
// first add, which paints on the last page of the list.
class Sheet
{
public:
    explicit Sheet(const QColor &ground, const QColor &ink) : m_ground(ground), m_ink(ink) {}

    void newPage(const QString &title)
    {
        // Growing the vector can move the images, so no painter may be open on a page here. That
        // is why add creates its painter after its page check.
        m_pages.emplace_back(kPageWidth, kPageHeight, QImage::Format_RGB32);
        m_pages.back().fill(m_ground);
        // Kept so that add can title a page that it opens itself.
        m_title = title;
        QPainter p(&m_pages.back());
        p.setPen(m_ink);
        QFont f = p.font();
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.drawText(kMargin, kMargin + 14, title);
        m_x = kMargin;
        m_y = kMargin + kTitleHeight;
        m_rowHeight = 0;
    }

    void add(const Cell &cell)
    {
        // The right limit is 1366 - 12 = 1354. A cell that ends exactly there stays on the row.
        if (m_x + cell.width() > kPageWidth - kMargin) {
            m_x = kMargin;
            m_y += m_rowHeight + kCellGap;
            m_rowHeight = 0;
        }
        // Checked after the wrap, since the wrap moves m_y down. A cell too tall for the rest of
        // the page also lands here from the middle of a row, and newPage sends it to the top left
        // corner of the next page.
        if (m_y + cell.height() > kPageHeight - kMargin)
            newPage(m_title + QStringLiteral(" (continued)"));
        QPainter p(&m_pages.back());
        QFont f = p.font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(m_ink);
        p.drawText(m_x, m_y + 9, cell.label);
        int x = m_x;
        const int y = m_y + kLabelHeight;
        for (const QPixmap *picture : cell.pictures) {
            const QRect slot(x, y, cell.slot.width(), cell.slot.height());
            if (!picture) {
                p.setPen(QPen(QColor(0x59, 0x6A, 0x77), 1, Qt::DotLine));
                // A one pixel outline reaches one pixel past the rectangle's width and height, so
                // it is drawn one smaller to stay inside the slot.
                p.drawRect(slot.adjusted(0, 0, -1, -1));
            } else if (picture->isNull()) {
                p.setPen(QPen(QColor(0xD9, 0x43, 0x1F), 1));
                p.drawLine(slot.topLeft(), slot.bottomRight());
                p.drawLine(slot.topRight(), slot.bottomLeft());
            } else {
                p.drawPixmap(x, y, *picture);
            }
            // Steps by the slot and not by the picture, so that states of different sizes still
            // stand at even distances.
            x += cell.slot.width() + kGap;
        }
        m_x += cell.width() + kCellGap;
        m_rowHeight = qMax(m_rowHeight, cell.height());
    }

    // Starts the next cells on a fresh line.
    void lineBreak()
    {
        m_x = kMargin;
        // On a row that is still empty this moves down by the cell gap alone.
        m_y += m_rowHeight + kCellGap;
        m_rowHeight = 0;
    }

    const std::vector<QImage> &pages() const { return m_pages; }

private:
    QColor m_ground, m_ink;
    std::vector<QImage> m_pages;
    QString m_title;
    int m_x = 0, m_y = 0, m_rowHeight = 0;
};

// Takes the greatest width and the greatest height separately: 20 x 5 and 10 x 30 give 20 x 30.
// Starting from 8 x 8 keeps a visible slot for a cell whose pictures are all null or empty.
QSize largest(const std::vector<const QPixmap *> &pictures)
{
    QSize s(8, 8);
    for (const QPixmap *p : pictures)
        if (p && !p->isNull())
            s = s.expandedTo(p->size());
    return s;
}

void buttonPages(Sheet &sheet, CSkinEntry &skin)
{
    sheet.newPage(QStringLiteral("Button images: normal, pressed, hover, disabled, fifth"));
    for (quint32 id = 0; id < 148; ++id) {
        const GUI_SKIN::BUTTONIMG *b = skin.get_button_image(id);
        // An id without a record gets no cell at all, unlike a record with a null picture, which
        // gets a dotted slot.
        if (!b)
            continue;
        Cell cell;
        cell.label = QString::number(id);
        cell.pictures = {b->normal, b->pressed, b->hover, b->disabled, b->fifth};
        cell.slot = largest(cell.pictures);
        sheet.add(cell);
    }
}

void iconPage(Sheet &sheet, CSkinEntry &skin)
{
    sheet.newPage(QStringLiteral("Icons: Normal, Active, Selected, Disabled"));
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};
    for (quint16 id = 0; id < 82; ++id) {
        const GUI_SKIN::ICONIMG *icon = skin.get_icon_image(id);
        if (!icon || !icon->icon)
            continue;
        Cell cell;
        cell.label = QString::number(id);
        const QSize size(icon->width, icon->height);
        // Where an icon has no picture of its own for a mode, QIcon derives one from another mode,
        // so the sheet shows what a widget would draw.
        for (QIcon::Mode mode : modes)
            cell.owned.push_back(icon->icon->pixmap(size, mode, QIcon::Off));
        // A second loop on purpose: addresses taken while owned was still growing could be left
        // dangling by a reallocation.
        for (const QPixmap &p : cell.owned)
            cell.pictures.push_back(&p);
        cell.slot = largest(cell.pictures);
        sheet.add(cell);
    }
}

void pixmapPages(Sheet &sheet, CSkinEntry &skin, std::deque<QPixmap> &keep)
{
    sheet.newPage(QStringLiteral("Pixmaps"));
    auto one = [&](quint32 id) {
        const GUI_SKIN::PIXIMG *r = skin.get_pixmap_image(id);
        if (!r)
            return;
        Cell cell;
        cell.label = QString::number(id);
        cell.pictures = {r->pixmap};
        cell.slot = largest(cell.pictures);
        sheet.add(cell);
    };
    // Ids 40 to 55 are the splash frames, which get a page of their own below. Id 0 follows on its
    // own line because it is far larger than the rest.
    for (quint32 id = 1; id < 73; ++id)
        if (id < 40 || id > 55)
            one(id);
    sheet.lineBreak();
    one(0);

    sheet.newPage(QStringLiteral("Splash frames 1 and 9, and all sixteen at a quarter (scaled)"));
    one(40);
    one(48);
    sheet.lineBreak();
    for (quint32 id = 40; id <= 55; ++id) {
        const GUI_SKIN::PIXIMG *r = skin.get_pixmap_image(id);
        if (!r || !r->pixmap)
            continue;
        // Dividing a QSize rounds each side, so a frame of 630 x 414 becomes 158 x 104.
        keep.push_back(r->pixmap->scaled(r->pixmap->size() / 4, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
        Cell cell;
        cell.label = QStringLiteral("%1 (1/4)").arg(id);
        cell.pictures = {&keep.back()};
        cell.slot = keep.back().size();
        sheet.add(cell);
    }
}

void videoViewPage(Sheet &sheet, std::deque<QPixmap> &keep)
{
    sheet.newPage(QStringLiteral("Video view pictures: singles, then kinds 1 to 45 by state"));
    auto picture = [&](const QString &name) {
        // A name without a file gives a null pixmap, which the sheet marks with the red cross.
        keep.emplace_back(QStringLiteral(":/OrvaliteV2/images/%1.png").arg(name));
        return &keep.back();
    };
    for (const GUI_SKIN::DisplaySingle &single : GUI_SKIN::kDisplaySingles) {
        Cell cell;
        cell.label = QString::fromLatin1(single.name);
        cell.pictures = {picture(QString::fromLatin1(single.name))};
        cell.slot = largest(cell.pictures);
        sheet.add(cell);
    }
    sheet.lineBreak();
    const std::vector<GUI_SKIN::DisplayPicture> all = GUI_SKIN::displayButtonPictures();
    // The inner loop does the stepping. It takes at least the entry that gave the kind, so the
    // outer loop moves on each time. Entries of one kind must be neighbours in the list, or the
    // kind would get a second cell.
    for (size_t i = 0; i < all.size();) {
        Cell cell;
        const int kind = all[i].kind;
        cell.label = QString::number(kind);
        for (; i < all.size() && all[i].kind == kind; ++i)
            cell.pictures.push_back(picture(all[i].name));
        cell.slot = largest(cell.pictures);
        sheet.add(cell);
    }
}

} // namespace

int main(int argc, char **argv)
{
    orvtest::beginUnreportedAllocations();
    QApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    // The application object has to exist first: the library is looked up beside the program
    // through it, and pixmaps need it. Being declared after it, the skin is also released before
    // it.
    SkinPtr skin = loadedSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "gallery_artwork: no loaded OrvaliteV2.so beside the program\n");
        return 1;
    }
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (dir.isEmpty()) {
        const QByteArray scratch = qgetenv("ORV_TEST_SCRATCH");
        dir = scratch.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(scratch);
    }
    // Cells point into it: a deque keeps its pictures in place as it grows.
    std::deque<QPixmap> keep;
    Sheet sheet(*skin->get_define_color(9), *skin->get_skin_text_color(0));
    buttonPages(sheet, *skin);
    iconPage(sheet, *skin);
    pixmapPages(sheet, *skin, keep);
    videoViewPage(sheet, keep);

    // Shown once so that the pages pass through the window system in use.
    QWidget window;
    window.setFixedSize(kPageWidth, kPageHeight);
    int n = 0;
    // Each page becomes the window's background brush. Page and window have the same size, so the
    // brush fills the window once without repeating.
    for (const QImage &page : sheet.pages()) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setBrush(QPalette::Window, QPixmap::fromImage(page));
        window.setPalette(palette);
        window.show();
        const QString out = QStringLiteral("%1/gallery_artwork_%2.png").arg(dir).arg(++n);
        // The first page that cannot be written ends the run with code 1. Pages saved before it
        // stay on disk.
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "gallery_artwork: cannot write %s\n", qPrintable(out));
            return 1;
        }
        std::printf("%s\n", qPrintable(out));
    }
    return 0;
}
