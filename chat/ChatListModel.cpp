/*
 * Holds the conversations shown on the Messages tab as a flat, one-column list model. Every change
 * goes through the model's begin/end remove, insert and dataChanged calls, so a view that keeps a
 * widget on each row keeps those widgets attached to their rows.
 */
#include "chat/ChatListModel.h"

void ChatListModel::setConversations(const QList<Conversation> &conversations)
{
    const int before = int(m_conversations.size());
    const int after = int(conversations.size());
    // Rows going away go first, rows kept are filled anew, new rows come last.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_conversations.resize(after);
        endRemoveRows();
    }
    // For example, going from 5 rows to 3 removes rows 3–4, refills rows 0–2 and reports
    // dataChanged(0, 2). Going from 2 rows to 4 refills rows 0–1 and then inserts rows 2–3 from
    // conversations.mid(2).
    const int kept = qMin(before, after);
    for (int row = 0; row < kept; ++row)
        m_conversations[row] = conversations.at(row);
    if (kept > 0)
        Q_EMIT dataChanged(index(0), index(kept - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_conversations.append(conversations.mid(before));
        endInsertRows();
    }
}

void ChatListModel::removeConversation(int row)
{
    // An out-of-range row is ignored, so a stale row number changes nothing.
    if (row < 0 || row >= m_conversations.size())
        return;
    beginRemoveRows({}, row, row);
    m_conversations.removeAt(row);
    endRemoveRows();
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has children, which keeps the list flat.
    return parent.isValid() ? 0 : int(m_conversations.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation &conversation = m_conversations.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ChatterRole:
        // The display text and ChatterRole both return the conversation id.
        return conversation.conversationId;
    case TypeRole:
        return int(conversation.type);
    case UnreadRole:
        return conversation.unreadCount;
    default:
        return {};
    }
}
