#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QPushButton;

// Swipe-to-delete for the rows of a list, as on a phone: a leftward swipe over a row the list
// allows slides the row (its widget) left with the finger and uncovers a red delete button at
// its right end, left of a letter index (SectionIndexBar) where the list has one; nothing is
// drawn over the button. Tapping it hands the row to the list (which removes it, or not) and
// slides the row back; any other touch on the list only slides it back, and a press anywhere
// else in the window slides it back too (that press goes on where it was made). A finger that
// moves past Qt's start-drag distance has dragged: the row follows it sideways or stays, and
// the list never takes it for a tap.
class SwipeToDelete : public QObject {
    Q_OBJECT
public:
    // How far a row must stand slid when the finger lifts for it to stay open.
    static constexpr int kSwipeDistance = 30;
    static constexpr int kButtonWidth = 70;

    // Watches `view` for its lifetime (it is the view's child).
    explicit SwipeToDelete(QAbstractItemView *view);

    // Which rows may be deleted; none until set.
    void setCanDelete(std::function<bool(const QModelIndex &index)> canDelete);
    // Runs when the member taps the delete button of `index`.
    void setCommit(std::function<void(const QModelIndex &index)> commit);
    // The button's title; the localised "delete" at first.
    void setButtonTitle(const QString &title);

    // Slides `index` open as a swipe would (nothing when the row may not be deleted).
    void showDeleteButton(const QModelIndex &index);
    void hideDeleteButton();
    // The row whose button is shown; invalid when none is.
    QModelIndex shownIndex() const { return m_shown; }
    QPushButton *deleteButton() const { return m_button; }
    // How far an open row stands left of its place: the button's width, and the letter
    // index's where the list has one.
    int openOffset() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where rows end on the right: the viewport's edge, or the letter index's left edge.
    int rowsEnd() const;
    // The finger, pressed on the viewport, now stands `moved` from where it went down: once it
    // is past the start-drag distance the press is a drag, sliding the row when it went
    // sideways to the left. True while the row follows the finger.
    bool follow(const QPoint &moved);
    // While a row is open, presses anywhere in the window are watched.
    void watchWindow(bool watch);
    // Follows the finger: `index`'s row stands `offset` points left of its place.
    void slide(const QModelIndex &index, int offset);
    // Puts the button at the shown row's end, under the row, and the row `m_offset` left.
    void place();
    // Puts the row's widget back where the view placed it.
    void release();

    QAbstractItemView *m_view; // the parent
    QWidget *m_viewport; // the view's, which the view owns
    QPushButton *m_button;
    std::function<bool(const QModelIndex &)> m_canDelete;
    std::function<void(const QModelIndex &)> m_commit;
    // The row slid (open, or following the finger) and its widget.
    QPersistentModelIndex m_shown;
    QPointer<QWidget> m_row;
    int m_offset = 0;
    QList<QMetaObject::Connection> m_modelWatch;
    QPersistentModelIndex m_pressedIndex;
    QPoint m_pressedAt;
    bool m_pressed = false;
    bool m_dragged = false;
    bool m_swiped = false;
    // Installed on the app while a row is open.
    QObject *m_outsidePresses;
    bool m_watchingWindow = false;
};
