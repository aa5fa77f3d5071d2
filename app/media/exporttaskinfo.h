// The record of one row of the export status list: what the list shows of
// an export task, copied by value into the rows and into queued signals.
#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

struct EXPORT_TASK_INFO
{
    enum State { Waiting = 0, Exporting = 1, Completed = 2, Failed = 3 };

    quint64 taskId = 0;  // the executor's task id; rows with equal ids are one task
    QString name;        // the file-name part of the output path
    quint64 size = 0;    // bytes: the estimate, later the device's report
    int state = Waiting;
    int progress = 0;    // percent

    // Registers the meta type under the record's name, once per process.
    static int registerMetaType();
};

Q_DECLARE_METATYPE(EXPORT_TASK_INFO)

inline int EXPORT_TASK_INFO::registerMetaType()
{
    static const int id = qRegisterMetaType<EXPORT_TASK_INFO>("EXPORT_TASK_INFO");
    return id;
}
