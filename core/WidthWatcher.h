#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs `relayout` each time `watched` changes its width (not its height alone: a keyboard or a
// hidden bar leaves rows as they are). For views whose rows or pieces are placed from a width
// read once, so they follow the window instead of the size they were built at. Lives as long
// as `context`.
class WidthWatcher : public QObject {
public:
    static void follow(QWidget *watched, QObject *context, std::function<void()> relayout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WidthWatcher(QObject *context, std::function<void()> relayout);

    std::function<void()> m_relayout;
};
