// The page navigator: previous and next arrows around a frame showing the
// current page, a slash and the page count, where the current page can be
// typed after a double click. The display and search panels page their
// grids and result tables with it.
#pragma once

#include "pagecounter.h"
#include "pixmapwidget.h"

class QHBoxLayout;
class QIvoraLineEdit;

class QIvoraPageNavi : public UI::PixmapWidget
{
    Q_OBJECT

public:
    static constexpr int kItemTotal = UI::PageCounter::kItemTotal;

    explicit QIvoraPageNavi(QWidget *parent = nullptr);
    ~QIvoraPageNavi() override;

    // 0-based.
    int currentPage() const { return m_pages.current; }
    int pageCount() const { return m_pages.count; }
    // Ignored outside 0 to page count - 1.
    void setCurrentPage(int page);
    // The current page is kept, even when it falls outside.
    void setPageCount(int count);
    // Pages for the item total at n per page; 0 is ignored.
    void setItemsPerPage(int n);
    // Step by one, wrapping past the ends; no signal.
    void nextPage();
    void prevPage();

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
    void refresh();
    QIvoraLineEdit *makeField();

    QWidget *m_prevButton = nullptr;
    QWidget *m_nextButton = nullptr;
    UI::PixmapWidget *m_frame = nullptr;
    QIvoraLineEdit *m_currentField = nullptr;
    QIvoraLineEdit *m_countField = nullptr;
    QIvoraLineEdit *m_separatorField = nullptr;
    QHBoxLayout *m_outerLayout = nullptr;
    QHBoxLayout *m_frameLayout = nullptr;
    UI::PageCounter m_pages;
};
