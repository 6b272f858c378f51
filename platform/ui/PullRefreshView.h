#pragma once

#include <QPointer>
#include <QScroller>
#include <QWidget>

class QAbstractScrollArea;

// Pull-to-refresh over a list: dragged down from the top of the list past `triggerDistance`
// and let go, it asks for a refresh; let go earlier, it only goes away. The grey drop it
// shows while pulled grows with the pull. A list that scrolls by drag (TouchScrolling) is
// pulled through its scroller, whatever row widget the finger is on.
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
    // The finger began to pull: the press is no tap on the row it began on.
    void pullStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setPull(int pull);
    void scrollerStateChanged(QScroller::State state);
    // The finger is lifted: a pull past the trigger asks for the refresh. True when it was a pull.
    bool letGo();

    QPointer<QAbstractScrollArea> m_list;
    QPointer<QScroller> m_scroller;
    int m_pressY = -1;
    int m_pull = 0;
    // How far the rows stand moved down by a pull the scroller does not drag.
    int m_rowsMoved = 0;
    bool m_placingRows = false;
    bool m_refreshing = false;
};
