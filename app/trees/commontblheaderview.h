// The horizontal header of the flat tables: skin background, centred
// titles translated from a stored list of labels, separator lines, an
// optional select-all check box in the first section, a sort order per
// section shown as an icon while the pointer rests on the sorted section,
// and a menu whose actions hide and show columns.
#pragma once

#include <widgets/skinheaderview.h>

#include <QStringList>

class QCommonTblHeaderView : public QSkinHeaderView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    QCommonTblHeaderView(QWidget *parentView, GUI_SKIN::CSkinEntry *skin, bool hasCheckBox,
                         int tableType);
    ~QCommonTblHeaderView() override;

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

    // Titles every section that has a label, translated in this class's
    // context.
    void setHeaderLabels(const QStringList &labels);
    QStringList headerLabels() const { return m_labels; }

    bool isChecked() const { return m_selectAll; }
    void setChecked(bool checked) { m_selectAll = checked; }

    int sortColumn() const { return m_sortSection; }
    int tableType() const { return m_tableType; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void titleSection(int section);

    QStringList m_labels;
    int m_tableType;
};
