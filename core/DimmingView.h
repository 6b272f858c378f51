#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QMouseEvent;

// The full-window layer under the app's pop-ups (pickers, hosts, viewers): painted in one
// colour, it takes every touch that no control on it takes and hands it to its handlers.
class DimmingView : public QWidget {
    Q_OBJECT
public:
    using TouchHandler = std::function<void(QMouseEvent *event)>;

    explicit DimmingView(const QColor &colour, QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    void setTouchesBegan(TouchHandler handler) { m_began = std::move(handler); }
    void setTouchesMoved(TouchHandler handler) { m_moved = std::move(handler); }
    void setTouchesEnded(TouchHandler handler) { m_ended = std::move(handler); }

    // Puts the layer on the key window over everything; false without a window.
    bool showOnKeyWindow();

    // The screen's bounds: the key window's, or the default window size before there is one.
    static QRect screenBounds();
    // Rounds and clips `view`'s corners, as the panels on these layers have.
    static void roundCorners(QWidget *view, int radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_colour;
    TouchHandler m_began;
    TouchHandler m_moved;
    TouchHandler m_ended;
};
