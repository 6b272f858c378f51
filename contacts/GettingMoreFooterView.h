#pragma once

#include <QWidget>

class ActivityIndicator;
class QLabel;

// What stands under a paged list: nothing (0 nothing loaded, 1 more to come), a spinner while
// the next page loads (2), "noMore" once the list is complete (3), "loadDataFailed" after a
// failed request (4). Other values are stored and change nothing on screen.
class GettingMoreFooterView : public QWidget {
    Q_OBJECT
public:
    enum State { Idle = 0, HasMore = 1, Loading = 2, NoMore = 3, Failed = 4 };

    explicit GettingMoreFooterView(QWidget *parent = nullptr);

    int state() const { return m_state; }
    void setState(int state);
    ActivityIndicator *activity() const { return m_activity; }
    QLabel *label() const { return m_label; }

Q_SIGNALS:
    void stateChanged(int state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_state = Idle;
    ActivityIndicator *m_activity;
    QLabel *m_label;
};
