// A horizontal strip of text buttons with one page attached to each. A
// click selects its button and tells the callback which index was chosen.
// Ids run 1, 2, ... in the order the buttons were added; indexes are
// positions in the strip.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <deque>

class QHBoxLayout;
class QSignalMapper;

namespace UI {
class QTextColorButton;
}

class QMenuWidget : public QWidget
{
    Q_OBJECT

public:
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void onMenuClicked(QMenuWidget *strip, int index) = 0;
    };

    struct Entry {
        UI::QTextColorButton *button = nullptr;
        QWidget *page = nullptr;
        int id = 0;
    };

    QMenuWidget(QWidget *parent, Callback *callback);
    ~QMenuWidget() override;

    // The index of the new entry, -1 when it could not be made.
    int addButton(const QString &text);
    int count() const { return int(m_entries.size()); }
    int currentIndex() const { return m_currentIndex; }
    int setCurrentIndex(int index);
    void setButtonPage(int index, QWidget *page);
    QWidget *getButtonPage(int index) const;
    int indexOfPage(QWidget *page) const;
    void hideButton(int id);
    int removeButton(int index);
    void clear();
    UI::QTextColorButton *button(int index) const;
    int buttonId(int index) const;

    // These apply to buttons added afterwards.
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    void setFillColors(const QColor &normal, const QColor &pressed, const QColor &hover,
                       const QColor &disabled, const QColor &selected);
    void setBorderPen(int width, const QColor &color);
    void setTextFontAndColors(const QFont &font, const QColor &normal, const QColor &pressed,
                              const QColor &hover, const QColor &disabled, const QColor &selected);
    void setButtonSize(int width, int height);
    int defaultButtonWidth() const { return m_buttonWidth; }
    int defaultButtonHeight() const { return m_buttonHeight; }
    QColor backgroundColor() const { return m_backgroundColor; }

signals:
    void clicked(int id);

public slots:
    void slotClickedMenuButton(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Callback *m_callback;
    std::deque<Entry *> m_entries;
    int m_currentIndex = -1;
    quint8 m_nextId = 1;
    QHBoxLayout *m_layout;
    QSignalMapper *m_mapper;
    QPen m_borderPen;
    // Button-state order: normal, pressed, hover, disabled, selected.
    QColor m_fillColors[5];
    QColor m_textColors[5];
    QColor m_backgroundColor;
    QFont m_font;
    int m_buttonWidth = -1;
    int m_buttonHeight = -1;
};
