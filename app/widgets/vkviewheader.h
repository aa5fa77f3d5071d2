// A slim bar over a tree or table view: a title at the left and named
// buttons at the right, whose clicks arrive as one signal with the name.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPixmap;
class QSignalMapper;
class QSpacerItem;

namespace UI {

class QVkViewHeader : public QWidget
{
    Q_OBJECT

public:
    explicit QVkViewHeader(QWidget *parent = nullptr);
    ~QVkViewHeader() override;

    // False, changing nothing, when name is taken. button needs a clicked()
    // signal; it joins the bar's layout.
    bool addButton(const QString &name, QWidget *button);
    // False when name is absent. The button stays alive; its owner now is
    // whoever parents it.
    bool removeButton(const QString &name);
    void setTitle(const QString &title);
    // Borrowed; no repaint.
    void setBackgroundPixmap(QPixmap *pixmap);
    void setOpacity(double opacity);

    // The bar's own width, always 25 high.
    QSize sizeHint() const override;

signals:
    void clicked(QString text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_mainLayout;
    QHBoxLayout *m_buttonLayout;
    QLabel *m_title;
    QSpacerItem *m_spacer;
    QSignalMapper *m_mapper;
    QMap<QString, QWidget *> m_buttons;
    double m_opacity = 1.0;
    QPixmap *m_backgroundPixmap = nullptr;
};

} // namespace UI
