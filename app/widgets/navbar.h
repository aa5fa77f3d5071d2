// A frameless pop-up menu panel of collapsible groups of entries, each an
// icon and a text with a numeric id. Choosing an entry emits menu_click with
// its id; the panel losing activation emits menu_click(999). Entries derive
// from SelectableWidget, a plain widget with a selected and a hover state.
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class ClickableLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class SelectableWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isSelected READ isSelected WRITE select)

public:
    explicit SelectableWidget(QWidget *parent = nullptr);
    ~SelectableWidget() override;

    bool isSelected() const { return m_selected; }
    bool isOver() const { return m_over; }

signals:
    void selected();
    void selected(SelectableWidget *widget);
    void over(SelectableWidget *widget);

public slots:
    void select();
    void select(bool isSelected);
    // No signal.
    void unselect();
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void over(bool isOvered);

protected:
    // A left-button release flips the selected state.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected = false;
    bool m_over = false;
};

class NavBarItem : public SelectableWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QPixmap icon READ icon WRITE setIcon)

public:
    NavBarItem(const QPixmap &icon, const QString &text, QWidget *parent = nullptr, uint id = 0);
    explicit NavBarItem(const QString &text, QWidget *parent = nullptr, uint id = 0);
    explicit NavBarItem(QWidget *parent = nullptr, uint id = 0);
    ~NavBarItem() override;

    // Icons taller than 20 pixels are scaled to 20.
    void setIcon(const QPixmap &icon);
    QPixmap icon() const;
    void setText(const QString &text);
    QString text() const;
    uint id() const { return m_id; }
    void setTextColor(const QColor &color);

    void addSpacing(int size);
    void addWidget(QWidget *widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void insertSpacing(int index, int size);
    void insertWidget(int index, QWidget *widget, int stretch = 0,
                      Qt::Alignment alignment = Qt::Alignment());

private:
    QHBoxLayout *m_layout;
    QLabel *m_iconLabel;
    QLabel *m_textLabel;
    uint m_id;
};

class NavBarGroup : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE expand)

public:
    // The title sits at the top of the group; a click on it folds or
    // unfolds the group.
    explicit NavBarGroup(const QString &title, QWidget *parent = nullptr);
    explicit NavBarGroup(QWidget *parent = nullptr);
    ~NavBarGroup() override;

    NavBarItem *addItem(const QPixmap &icon, const QString &text, uint id = 0);
    NavBarItem *addItem(const QString &text, uint id = 0);
    // Indented by 10 pixels, appended.
    void addItem(NavBarItem *item);
    NavBarItem *insertItem(const QPixmap &icon, const QString &text, int index, uint id = 0);
    // Indented by 20 pixels, at index (clamped to the list).
    void insertItem(NavBarItem *item, int index);
    QList<NavBarItem *> items() const { return m_items; }

    void setTitle(const QString &title);
    QString title() const;
    void setTitleColor(const QColor &color);
    bool isExpanded() const { return m_expanded; }
    ClickableLabel *titleLabel() const { return m_title; }

signals:
    void selected(NavBarGroup *group, NavBarItem *item);
    void expanded(NavBarGroup *group);
    void over(NavBarGroup *group, NavBarItem *item);

public slots:
    void expand(bool expand);

private slots:
    void onItemSelected(SelectableWidget *item);
    void onItemOvered(SelectableWidget *item);
    void onTitleClicked();

private:
    QList<NavBarItem *> m_items;
    ClickableLabel *m_title;
    QVBoxLayout *m_layout;
    bool m_expanded = true;
};

class NavBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit NavBar(QWidget *parent = nullptr);
    ~NavBar() override;

    NavBarGroup *addGroup(const QString &title);
    NavBarGroup *addGroup(NavBarGroup *group);
    NavBarItem *addItem(NavBarGroup *group, const QPixmap &icon, const QString &text, uint id = 0);
    NavBarItem *addItem(NavBarGroup *group, const QString &text, uint id = 0);
    void addItem(NavBarGroup *group, NavBarItem *item);
    bool hasGroup(QWidget *widget) const;

    // No repaint.
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor &color) { m_selectionColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }

signals:
    void menu_click(uint flag);

private slots:
    void onGroupExpanded(NavBarGroup *group);
    void onItemSelected(NavBarGroup *group, NavBarItem *item);
    void onItemOvered(NavBarGroup *group, NavBarItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Moves the highlight from the entry of a pair to item.
    void highlight(NavBarGroup *&pairGroup, NavBarItem *&pairItem, NavBarGroup *group,
                   NavBarItem *item);
    void paintBand(QPainter &painter, const NavBarGroup *group, const NavBarItem *item) const;

    QVBoxLayout *m_layout;
    QColor m_backgroundColor;
    QColor m_selectionColor;
    NavBarGroup *m_selectedGroup = nullptr;
    NavBarItem *m_selectedItem = nullptr;
    NavBarGroup *m_hoveredGroup = nullptr;
    NavBarItem *m_hoveredItem = nullptr;
};
