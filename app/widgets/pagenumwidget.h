// The current page and the page count, separated by a slash, in read-only
// number fields; the current page can be typed after a double-click. Each
// typed entry signals signalUpdateCurrentPage(), which the build connects
// to the parent's slotUpdateCurrentPage() when it has one.
#pragma once

#include "pagefields.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace GUI_SKIN {
class CSkinEntry;
}
class QHBoxLayout;
class QPixmap;

namespace UI {

class SearchLineEdit;

class PageNumWidget : public QWidget, public PageFields
{
    Q_OBJECT

public:
    PageNumWidget(QWidget *parent, int number, const QString &text);
    ~PageNumWidget() override;

    void setOpacity(double opacity);
    // A null pixmap is ignored; borrowed.
    virtual void setBackgroundPixmap(QPixmap *pixmap);
    // No repaint.
    virtual void setBackgroundColor(const QColor &color);
    QSize backgroundPixmapSize() const;

    SearchLineEdit *currentField() const { return m_currentField; }
    SearchLineEdit *countField() const { return m_countField; }
    SearchLineEdit *separatorField() const { return m_separatorField; }

signals:
    void signalUpdateCurrentPage();

private slots:
    void slotCurrentPageDoubleClicked();
    void slotCruuentReturnPressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildControls();
    SearchLineEdit *makeField();

    int m_number;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QPixmap *m_backgroundPixmap = nullptr;
    QColor m_backgroundColor;
    QString m_text;
    double m_opacity = 1.0;
    SearchLineEdit *m_currentField = nullptr;
    SearchLineEdit *m_countField = nullptr;
    SearchLineEdit *m_separatorField = nullptr;
    QHBoxLayout *m_layout = nullptr;
};

} // namespace UI
