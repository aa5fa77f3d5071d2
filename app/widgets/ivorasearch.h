// The search widget: a line edit and a search button side by side. It
// passes on text changes and clicks, and shows the button's idle picture
// while there is nothing to search for. Made by createSearchWidget.
#pragma once

#include "pixmapwidget.h"

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;

class QIvoraSearch : public UI::PixmapWidget
{
    Q_OBJECT

public:
    // Takes over both as children of the layout it builds.
    QIvoraSearch(QLineEdit *lineEdit, QAbstractButton *button, QWidget *parent = nullptr);
    ~QIvoraSearch() override;

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QAbstractButton *button() const { return m_button; }

signals:
    void sigTextChanged(QString sText);
    void sigBtnClicked();

private slots:
    void slotTextChanged(QString text);

private:
    void build();

    QLineEdit *m_lineEdit;
    QAbstractButton *m_button;
    QHBoxLayout *m_layout = nullptr;
};
