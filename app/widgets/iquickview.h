// A quick view of one device as the libraries below the panels hold it: the
// panels' quick-view dialog behind an interface the main window makes
// (OvContainer::createQuickView). Dropping the last shared pointer closes
// and deletes the dialog.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

class IQuickView : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IQuickView() override = default;

    // The dialog itself, to place, size and flag it; null once it is gone.
    virtual QWidget *widget() const = 0;
    // A click into the dialog keeps it open for good.
    virtual void setKeepOpenOnFocus(bool on) = 0;
    virtual void setItemKey(const QString &key) = 0;
    virtual QString itemKey() const = 0;
    // Shows the dialog and counts down to signalClosed(), unless a click
    // has kept it.
    virtual void showWithTimeout(int seconds) = 0;

public slots:
    virtual void closeWindow() = 0;

signals:
    // The countdown ended or the dialog was closed.
    void signalClosed();
};
