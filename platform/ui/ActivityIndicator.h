/*
 * Declares a busy-wheel widget in three styles with a settable colour. startAnimating and
 * stopAnimating set the flag that isAnimating reads. A Timer pointer and a step counter are kept
 * as state beside the paint, show and hide overrides.
 */
#pragma once

#include <QColor>
#include <QWidget>

class Timer;

// A spinning wheel; hidden while stopped. It turns only while visible.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Style { White, WhiteLarge, Gray };
    explicit ActivityIndicator(Style style = Style::WhiteLarge, QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Style m_style;
    QColor m_color;
    Timer *m_timer;
    int m_step = 0;
    bool m_animating = false;
};
