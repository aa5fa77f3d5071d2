// The horizontal header of the device status tree. It paints its own
// sections (skin ground, centred elided titles, separators, and a sort icon
// beside the sorted section's title while the mouse rests on it), titles
// its sections from untranslated labels, remembers a sort order per section
// without sorting, keeps a select-all state, and holds a menu of checkable
// actions that hide and show columns.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QPen>
#include <QRect>
#include <QStringList>

class QMenu;
class QAction;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

class QCommonTreeHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 44;
    // The label whose section keeps the model's own title.
    static constexpr const char *kKeepTitleLabel = "DevInfo";

    QCommonTreeHeaderView(QWidget *parentView, UI::CSkinHolder *context, bool hasCheckBox);
    ~QCommonTreeHeaderView() override;

    // False without a skin or its line info 1, or, with a check box, without
    // button image 79 or 80 (then before the style is set).
    bool initSkin();
    void setHeaderFont(const QFont &font, const QColor &first, const QColor &second);
    void setLabels(const QStringList &labels);
    QStringList labels() const { return m_labels; }
    void setBackgroundColors(const QColor &first, const QColor &second, const QColor &third);
    void setOpacity(double opacity);
    void setHeaderHeight(int height) { m_headerHeight = height; }
    bool isAllChecked() const { return m_allChecked; }
    void setAllChecked(bool on) { m_allChecked = on; }

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

    QMenu *columnMenu() const { return m_columnMenu; }
    // 0 ascending, 1 descending, -1 none (also for a section never seen).
    int sortOrderOf(int section) const { return m_sortOrders.value(section, -1); }
    int sortSection() const { return m_sortSection; }
    QColor backgroundColor() const { return m_backgroundColors[0]; }
    QColor titleColor() const { return m_textColors[0]; }

signals:
    void signalSelectAllCheckBox(bool);

public slots:
    // Stores the order of a clicked section; the first and last ignored.
    void sortIndicatorChanged(int section, Qt::SortOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void slotToggleColumn(QAction *action);

private:
    QMenu *m_columnMenu;
    UI::CSkinHolder *m_context;
    GUI_SKIN::CSkinEntry *m_skin;
    double m_opacity = 1.0;
    QColor m_backgroundColors[3];
    QColor m_textColors[3];
    QPen m_gridPen;
    QIcon m_sortIcon;
    QMap<int, int> m_sortOrders;
    int m_sortSection = -1;
    QStringList m_labels;
    int m_headerHeight = kHeaderHeight;
    bool m_hasCheckBox;
    bool m_allChecked = false;
    QRect m_checkBoxRect;
};
