// What the item tests share: a shown map scene in a real view that announces
// its zoom as the map window's view does, with the real skin (whose library
// holds the item pictures), and a picture of what the view shows.
#pragma once

#include "qtprint.h"
#include "realskin.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

class ZoomView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ZoomView(QGraphicsScene *scene) : QGraphicsView(scene)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scene and viewport coordinates agree at zoom 1.
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setBackgroundBrush(Qt::white);
    }
    void zoomTo(qreal factor)
    {
        setTransform(QTransform::fromScale(factor, factor));
        emit sigScaleChange();
    }

signals:
    void sigScaleChange();
};

class MapSceneTest : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        scene = std::make_unique<QGraphicsScene>(0, 0, 400, 300);
        view = std::make_unique<ZoomView>(scene.get());
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        scene.reset();
    }
    // What the viewport shows now.
    QImage picture() const
    {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->render(&painter, QRectF(image.rect()), view->viewport()->rect());
        return image;
    }
    // A scene point as a global screen point, for the mouse.
    QPoint global(const QPointF &scenePoint) const
    {
        return view->viewport()->mapToGlobal(view->mapFromScene(scenePoint));
    }

    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<ZoomView> view;
};

inline const char *kDevicePicture = ":/OrvaliteV2/images/map_ic_device_nor.png";
