#pragma once

#include "platform/ui/StretchableImage.h"

#include <QAbstractButton>
#include <QColor>
#include <QMap>

// A button with the phone's control states: an image, a stretchable background, a title and
// a title colour for normal, highlighted (held with the finger inside) and selected. The mouse
// stands in for the finger: a press is a touch down, leaving or entering the button's
// rectangle while held is a drag exit or enter, and the release is a touch up inside or outside.
class ControlButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { Normal, Highlighted, Selected };

    explicit ControlButton(QWidget *parent = nullptr);

    void setImage(const QPixmap &image, State state = State::Normal);
    void setBackgroundImage(const StretchableImage &image, State state = State::Normal);
    void setTitle(const QString &title, State state = State::Normal);
    void setTitleColor(const QColor &color, State state = State::Normal);
    void setBackgroundColor(const QColor &color);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return isDown(); }
    // The state whose look is shown now.
    State currentState() const;
    QString currentTitle() const;
    // The colour the current title is drawn in (white unless set).
    QColor currentTitleColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void touchDown();
    void touchUpInside();
    void touchUpOutside();
    void dragExit();
    void dragEnter();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    template<typename T>
    T pick(const QMap<State, T> &values) const;

    QMap<State, QPixmap> m_images;
    QMap<State, StretchableImage> m_backgrounds;
    QMap<State, QString> m_titles;
    QMap<State, QColor> m_titleColors;
    QColor m_backgroundColor = Qt::transparent;
    bool m_selected = false;
    bool m_tracking = false;
    bool m_inside = false;
};
