// The application object: the toolkit's application with the program's
// single-instance segment.
#pragma once

#include <QApplication>
#include <QPointer>

class Ovviewer;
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

    // Notes every user input for the idle time; while the screen is locked,
    // Escape brings the lock dialog back and a right-button release asks
    // whether to unlock. Every event then goes on unchanged.
    bool notify(QObject *receiver, QEvent *event) override;

private:
    QSharedMemory *m_segment;
    // The main window, fetched at the first key or mouse event that needs it.
    QPointer<Ovviewer> m_window;
};
