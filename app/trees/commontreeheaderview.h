// The horizontal header of the device status tree. It paints its own
// sections (skin ground, centred elided titles, separators, and a sort icon
// beside the sorted section's title while the mouse rests on it), titles
// its sections from untranslated labels, remembers a sort order per section
// without sorting, keeps a select-all state, and holds a menu of checkable
// actions that hide and show columns.
#pragma once

#include <widgets/skinheaderview.h>

#include <QStringList>

namespace UI {
class CSkinHolder;
}

class QCommonTreeHeaderView : public QSkinHeaderView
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
    void setLabels(const QStringList &labels);
    QStringList labels() const { return m_labels; }
    void setHeaderHeight(int height) { m_headerHeight = height; }
    bool isAllChecked() const { return m_selectAll; }
    void setAllChecked(bool on) { m_selectAll = on; }

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

    int sortSection() const { return m_sortSection; }
    QColor backgroundColor() const { return m_backgroundColors[0]; }
    QColor titleColor() const { return m_textColors[0]; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    UI::CSkinHolder *m_context;
    QStringList m_labels;
    int m_headerHeight = kHeaderHeight;
};
