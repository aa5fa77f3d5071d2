// What the widget galleries share: the application with the skin, the
// output file, and the picture written to it.
#pragma once

#include <leakcheck.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyleFactory>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace gallery {

// The gallery's grid of captions and controls on the background colour.
inline QGridLayout *grid(QWidget *gallery, const QColor &background)
{
    QPalette pal = gallery->palette();
    pal.setColor(QPalette::Window, background);
    gallery->setPalette(pal);
    gallery->setAutoFillBackground(true);
    auto *layout = new QGridLayout(gallery);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setHorizontalSpacing(18);
    layout->setVerticalSpacing(10);
    return layout;
}

// Shows the window at least at the size its layout needs. The offscreen
// screen is 800 x 600, and Qt opens a window at two thirds of it at most: a
// window whose layout needs more would be drawn squeezed, as no screen of the
// program's size shows it.
inline void showWhole(QWidget *window)
{
    window->show();
    const QSize needed = window->minimumSizeHint();
    if (window->isWindow() && (window->width() < needed.width() || window->height() < needed.height()))
        window->resize(window->size().expandedTo(window->sizeHint()));
}

// Shows the window, lets it settle and paint, and grabs it.
inline QPixmap shot(QWidget *window)
{
    showWhole(window);
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    const QPixmap picture = window->grab();
    window->hide();
    return picture;
}

// A white caption over a picture, in grid row `row` (two layout rows each).
inline void add(QGridLayout *layout, int row, int column, const QString &caption, const QPixmap &picture,
                int columnSpan = 1)
{
    auto *title = new QLabel(caption);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(pal);
    auto *image = new QLabel;
    image->setPixmap(picture);
    layout->addWidget(title, row * 2, column, 1, columnSpan, Qt::AlignLeft);
    layout->addWidget(image, row * 2 + 1, column, 1, columnSpan, Qt::AlignLeft | Qt::AlignTop);
}

// Makes the gallery from the skin, shows it and writes its picture (by
// default what it grabs) to argv[1], or to name + ".png" in
// $ORV_TEST_SCRATCH (else the working folder). Returns the exit code.
inline int run(int argc, char **argv, const char *name,
               const std::function<std::unique_ptr<QWidget>(GUI_SKIN::CSkinEntry *)> &make,
               const std::function<QPixmap(QWidget *)> &picture = {})
{
    orvtest::beginUnreportedAllocations();
    QApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "%s: no OrvaliteV2.so beside the program\n", name);
        return 1;
    }
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (out.isEmpty()) {
        const QByteArray scratch = qgetenv("ORV_TEST_SCRATCH");
        out = (scratch.isEmpty() ? QString(".") : QString::fromLocal8Bit(scratch)) + QStringLiteral("/")
              + QString::fromLatin1(name) + QStringLiteral(".png");
    }
    // Keep the pointer off the window, so only the driven states show.
    QCursor::setPos(0, 0);
    std::unique_ptr<QWidget> shown = make(skin);
    shown->move(80, 80);
    shown->show();
    QApplication::processEvents();
    const QPixmap shot = picture ? picture(shown.get()) : shown->grab();
    if (!shot.save(out)) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}

} // namespace gallery
