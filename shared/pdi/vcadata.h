// Video-analytics blocks that go to the host by address in the detail field
// of a device event (event type 14): the device's rule set, or the objects
// of one detection report. Host and plug-in share these definitions.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVector>

struct VcaRule {
    int number = 0;          // 1-based rule number
    QString name;
    int type = 0;
    int mode = 0;
    int reserved = 0;
    int gridColumns = 0;
    int gridRows = 0;
    QString map;
    QVector<QPoint> points;  // outline
    QVariant lineCounter;    // last line-counter text of a type-1 rule, or empty
};

struct VcaObject {
    int id = 0;
    QVector<QPoint> points;  // outline
    int classify = 0;
    int eventType = 0;       // device event type, 0 when unknown
};

struct VcaData {
    qint64 time = 0;         // ms since 1970 UTC when the objects were read; 0 in a rule set
    int inputWidth = -1;     // the device's analysis picture, -1 until known
    int inputHeight = -1;
    QList<VcaRule> rules;
    QList<VcaObject> objects;
    QList<VcaObject> fireObjects;  // class 6 or fire events
    QVariantMap map;               // kept empty by the plug-ins that fill these blocks
};
