/*
 * Ties a shared memory segment to the application's lifetime: built as its child, and detached
 * before it goes.
 */
#include "orvaliteapplication.h"

#include "ovviewer.h"

#include <QSharedMemory>

QOrvaliteApplication::QOrvaliteApplication(int &argc, char **argv)
    : QApplication(argc, argv),
      m_segment(new QSharedMemory(QString::fromLatin1(kSingleInstanceKey), this))
{
}

QOrvaliteApplication::~QOrvaliteApplication()
{
    if (m_segment->isAttached())
        m_segment->detach();
}
