#pragma once

#include "core/BaseTableCellDelegate.h"
#include "platform/ui/ElidingLabel.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <concepts>

class QAbstractItemView;
class QLabel;

// The row of the contact-like lists: one messaging account's avatar and display name, a thin
// line along the bottom, and a long press anywhere on the row reported to the list with the
// row it stands for. The table watches for long presses, once for all its rows
// (reportLongPresses): a row installs no watch of its own.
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

    // One long-press watch for every row of `table`: a press held on a row's cell (a cell or a
    // row widget holding one) goes to that cell's delegate with its index path.
    static void reportLongPresses(QAbstractItemView *table);
    // Tells the delegate, when the cell has one and an index path.
    void longPressBegan();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Where the text label ends; subclasses keep room for their own controls.
    virtual int textRightInset() const { return 10; }

private:

    QLabel *m_imageView;
    ElidingLabel *m_textLabel;
    QWidget *m_bottomLineView;
    QPixmap m_image;
    QString m_username;
    QPersistentModelIndex m_indexPath;
    QPointer<QObject> m_delegateLifetime;
    BaseTableCellDelegate *m_delegate = nullptr;
};
