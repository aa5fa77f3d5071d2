// A fixed pool of views arranged in a grid by one built-in layout code: one
// page of views at a time, one selected view, a double-click zooms the
// selected view to the whole grid and back.
#pragma once

#include <common/customlayout.h>

#include <QMap>
#include <QMutex>
#include <QWidget>

class QGridLayout;

class LayoutWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSingleView = 10000;
    static constexpr int kDefaultLayout = 10016;

    explicit LayoutWidget(int count, QWidget *parent = nullptr);
    ~LayoutWidget() override;

    virtual void updateLayout();
    virtual void setCurPage(int page);
    virtual int getCurPage() const { return m_curPage; }
    virtual void setSelectChannel(int index);
    virtual int getSelectChannel() const { return m_selected; }
    virtual void initLayout();
    virtual void clearLayout();

    void setSelectIndex(int code);
    int getSelectIndex() const { return m_code; }
    int viewCountOf(int code) const;
    int getChannelCount() const { return m_count; }
    int getOldViewLayout() const { return m_oldCode; }
    void setOldViewLayout(int code) { m_oldCode = code; }
    void setDblClicked(bool on) { m_zoomed = on; }
    bool isDblClicked() const { return m_zoomed; }
    void getCustomLayout(CCustomLayout &target) const { target = m_layouts; }
    QWidget *getViewWidget(int index);
    QMap<int, QWidget *> getViewMap() const { return m_views; }
    bool setViewWidget(int index, QWidget *widget);
    int getChannelAt(const QPoint &position);
    // The views the grid holds now, in the grid's order.
    QList<QWidget *> placedViews() const;

signals:
    void sigChannelSelect(int nChannel);
    void sigUpdatePage(int nViewLayout, int nCurPage, bool bUpdatePage);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void applyCode(int code, bool keepRemembered);
    void pageOfSelection();
    int perPage() const;

    QGridLayout *m_grid = nullptr;
    bool m_zoomed = false;
    int m_curPage = 1;
    int m_selected = 0;
    int m_pageStart = 0;
    int m_savedPageStart = 0;
    int m_code = kDefaultLayout;
    int m_oldCode = kDefaultLayout;
    int m_count;
    CLayoutItem m_current;
    CLayoutItem m_saved;
    CCustomLayout m_layouts;
    QMap<int, QWidget *> m_views;
    QMutex m_viewMutex;
};
