// The page navigator: previous and next arrows around a frame showing the
// current page, a slash and the page count, where the current page can be
// typed after a double click. The display and search panels page their
// grids and result tables with it.
#pragma once

#include "pagefields.h"
#include "pixmapwidget.h"

class QHBoxLayout;
class QIvoraLineEdit;

class QIvoraPageNavi : public UI::PixmapWidget, public UI::PageFields
{
    Q_OBJECT

public:
    explicit QIvoraPageNavi(QWidget *parent = nullptr);
    ~QIvoraPageNavi() override;

    QWidget *prevButton() const { return m_prevButton; }
    QWidget *nextButton() const { return m_nextButton; }
    QIvoraLineEdit *currentField() const { return m_currentField; }
    QIvoraLineEdit *countField() const { return m_countField; }
    QIvoraLineEdit *separatorField() const { return m_separatorField; }

signals:
    void sigClickedPrevBtn();
    void sigClickedNextBtn();
    // After every typed page entry, whether or not the page moved.
    void sigCurPageUpdate();

private slots:
    void slotCurPageDoubleClicked();
    void slotCurPageReturnPressed();
    void slotClickedPrevBtn();
    void slotClickedNextBtn();

private:
    void build();
    QIvoraLineEdit *makeField();

    QWidget *m_prevButton = nullptr;
    QWidget *m_nextButton = nullptr;
    UI::PixmapWidget *m_frame = nullptr;
    QIvoraLineEdit *m_currentField = nullptr;
    QIvoraLineEdit *m_countField = nullptr;
    QIvoraLineEdit *m_separatorField = nullptr;
    QHBoxLayout *m_outerLayout = nullptr;
    QHBoxLayout *m_frameLayout = nullptr;
};
