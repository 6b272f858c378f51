#pragma once

#include "contacts/ContactViewDelegate.h"
#include "contacts/EMRemarkImageView.h"

#include <QPointer>

#include <concepts>
#include <functional>

class QPushButton;

// A member tile of the group screens' grids: an EMRemarkImageView with a delete badge shown
// while editing. The badge reports the tile's index; a tap elsewhere its user name.
class ContactView : public EMRemarkImageView {
    Q_OBJECT
public:
    explicit ContactView(QWidget *parent = nullptr);

    void setEditing(bool editing) override;
    QPushButton *deleteButton() const { return m_deleteButton; }

    void setDeleteContact(std::function<void(int index)> deleteContact) { m_deleteContact = std::move(deleteContact); }
    // Held weakly: the grid that owns the tiles is usually the delegate.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ContactViewDelegate>
    void setContactViewDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    ContactViewDelegate *contactViewDelegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    void deleteAction();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_deleteButton;
    std::function<void(int)> m_deleteContact;
    QPointer<QObject> m_delegateLifetime;
    ContactViewDelegate *m_delegate = nullptr;
};
