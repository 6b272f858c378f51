#pragma once

#include "contacts/ApplyFriendCellDelegate.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <concepts>

class QLabel;
class QPushButton;

// One row of the requests screen: avatar, title, the request's message, and the accept and
// refuse buttons, which report the row to the delegate.
class ApplyFriendCell : public QWidget {
    Q_OBJECT
public:
    explicit ApplyFriendCell(QWidget *parent = nullptr);

    // The row height for a request with the message `content`.
    static int heightWithContent(const QString &content);

    QLabel *headerImageView() const { return m_headerImageView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *contentLabel() const { return m_contentLabel; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *refuseButton() const { return m_refuseButton; }
    QWidget *bottomLineView() const { return m_bottomLineView; }

    // Follows its row while rows move; invalid once the row is gone.
    QPersistentModelIndex indexPath() const { return m_indexPath; }
    void setIndexPath(const QModelIndex &indexPath) { m_indexPath = indexPath; }

    // Taps go to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ApplyFriendCellDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    void addFriend();
    void refuseFriend();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_headerImageView;
    QLabel *m_titleLabel;
    QLabel *m_contentLabel;
    QPushButton *m_addButton;
    QPushButton *m_refuseButton;
    QWidget *m_bottomLineView;
    QPersistentModelIndex m_indexPath;
    QPointer<QObject> m_delegateLifetime;
    ApplyFriendCellDelegate *m_delegate = nullptr;
};
