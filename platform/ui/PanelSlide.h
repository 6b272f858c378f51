#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class Timer;

// Slides a panel vertically to a new top over a time on the injected clock, in frames, then
// runs what comes after. The bottom sheets use it to come up, go down and settle after a drag.
class PanelSlide : public QObject {
    Q_OBJECT
public:
    explicit PanelSlide(QObject *parent = nullptr);

    // Replaces any slide under way (its `done` is dropped).
    void slide(QWidget *panel, int top, int ms, std::function<void()> done = {});
    void stop();
    bool isSliding() const;

private:
    void step();

    Timer *m_timer;
    QPointer<QWidget> m_panel;
    qint64 m_start = 0;
    int m_ms = 0;
    int m_from = 0;
    int m_to = 0;
    std::function<void()> m_done;
};
