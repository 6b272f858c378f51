#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

#include <functional>

class QAbstractItemView;
class QPushButton;

// Swipe-to-delete for the rows of a list: a leftward swipe over a row the list allows
// reveals a red delete button at the row's right end; tapping it hands the row to the list
// (which removes it, or not) and hides the button; any other touch on the list only hides it.
// The swipe itself never reaches the list as a tap.
class SwipeToDelete : public QObject {
    Q_OBJECT
public:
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

    // Reveals the button on `index` as a swipe would (nothing when the row may not be deleted).
    void showDeleteButton(const QModelIndex &index);
    void hideDeleteButton();
    // The row whose button is shown; invalid when none is.
    QModelIndex shownIndex() const { return m_shown; }
    QPushButton *deleteButton() const { return m_button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeButton();

    QAbstractItemView *m_view; // the parent
    QPushButton *m_button;
    std::function<bool(const QModelIndex &)> m_canDelete;
    std::function<void(const QModelIndex &)> m_commit;
    QPersistentModelIndex m_shown;
    QPersistentModelIndex m_pressedIndex;
    QPoint m_pressedAt;
    bool m_pressed = false;
    bool m_swiped = false;
};
