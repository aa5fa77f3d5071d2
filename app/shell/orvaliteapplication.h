// The application object: the toolkit's application with the program's
// single-instance segment.
#pragma once

#include <QApplication>

class QSharedMemory;

class QOrvaliteApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr const char *kSingleInstanceKey = "OrvaliteApplication";

    QOrvaliteApplication(int &argc, char **argv);
    // Detaches the segment when it is attached.
    ~QOrvaliteApplication() override;

    // The segment, owned by the application.
    QSharedMemory *singleInstanceSegment() const { return m_segment; }

private:
    QSharedMemory *m_segment;
};
