#pragma once

#include "platform/messaging/Conversation.h"

#include <QAbstractListModel>
#include <QList>

// The conversations of the Messages tab in display order, one row each. A new list keeps the
// rows that stay in place (their cells are filled again) and adds or drops rows only at the end.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ChatterRole = Qt::UserRole + 1, TypeRole, UnreadRole };

    using QAbstractListModel::QAbstractListModel;

    const QList<Conversation> &conversations() const { return m_conversations; }
    void setConversations(const QList<Conversation> &conversations);
    void removeConversation(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Conversation> m_conversations;
};
