#pragma once

#include "contacts/BaseTableCellDelegate.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <concepts>

class QLabel;

// The row of the contact-like lists: one messaging account's avatar and display name, a thin
// line along the bottom, and a long press anywhere on the row reported to the list with the
// row it stands for.
class BaseTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit BaseTableViewCell(QWidget *parent = nullptr);

    QLabel *imageView() const { return m_imageView; }
    QLabel *textLabel() const { return m_textLabel; }
    QWidget *bottomLineView() const { return m_bottomLineView; }

    // The image shown until the account's avatar is known (and for texts that name no account).
    void setImage(const QPixmap &image);
    // Shows the cached nickname and avatar of `username`; a text that is no cached account is
    // shown as it is, over the current image.
    void setUsername(const QString &username);
    QString username() const { return m_username; }

    // Follows its row while rows move; invalid once the row is gone.
    QPersistentModelIndex indexPath() const { return m_indexPath; }
    void setIndexPath(const QModelIndex &indexPath) { m_indexPath = indexPath; }

    // Long presses go to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, BaseTableCellDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    BaseTableCellDelegate *delegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Where the text label ends; subclasses keep room for their own controls.
    virtual int textRightInset() const { return 10; }

private:
    void longPressBegan();

    QLabel *m_imageView;
    QLabel *m_textLabel;
    QWidget *m_bottomLineView;
    QPixmap m_image;
    QString m_username;
    QPersistentModelIndex m_indexPath;
    QPointer<QObject> m_delegateLifetime;
    BaseTableCellDelegate *m_delegate = nullptr;
};
