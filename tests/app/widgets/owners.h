// Small owners that provide the slots kit widgets reach by name, recording
// each call.
#pragma once

#include <QList>
#include <QWidget>

class WindowOwner : public QWidget
{
    Q_OBJECT

public:
    int closes = 0;
    QList<int> modes;

public slots:
    void closeWindow() { ++closes; }
    void setWindowMode(int mode) { modes << mode; }
};

class PageOwner : public QWidget
{
    Q_OBJECT

public:
    int updates = 0;

public slots:
    void slotUpdateCurrentPage() { ++updates; }
};
