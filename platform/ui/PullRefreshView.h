#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// Pull-to-refresh over a list: dragged down from the top of the list past `triggerDistance`
// and let go, it asks for a refresh; let go earlier, it only goes away. The grey drop it
// shows while pulled grows with the pull.
class PullRefreshView : public QWidget {
    Q_OBJECT
public:
    static constexpr int triggerDistance = 60;

    explicit PullRefreshView(QAbstractScrollArea *list);

    bool isRefreshing() const { return m_refreshing; }
    // Shows the control refreshing, as after a pull, and asks for the refresh (a list's first
    // load).
    void beginRefresh();
    // The owner ends the refresh when its data is in.
    void endRefresh();

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setPull(int pull);

    QPointer<QAbstractScrollArea> m_list;
    int m_pressY = -1;
    int m_pull = 0;
    bool m_refreshing = false;
};
