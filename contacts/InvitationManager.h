#pragma once

#include "contacts/ApplyEntity.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

// The member's pending friend requests, group invitations and join applications.
//
// Stored: one list per member in the user defaults, under the member's messaging user name,
// oldest first. In memory: the list the requests screen shows and the badges count, newest
// arrivals on top; the screen redraws on dataSourceChanged(). Main thread only.
class InvitationManager : public QObject {
    Q_OBJECT
public:
    explicit InvitationManager(QObject *parent = nullptr);

    static InvitationManager *sharedInstance();

    // The stored lists.
    void addInvitation(const ApplyEntity &entity, const QString &loginUser);
    // Removes the first stored request that is the same request as `entity`.
    void removeInvitation(const ApplyEntity &entity, const QString &loginUser);
    // Empty when nothing is stored.
    QList<ApplyEntity> applyEmtitiesWithloginUser(const QString &loginUser) const;

    // The in-memory list. `loginUsername` is the messaging service's login user name; with
    // none, nothing is read from or written to storage.
    const QList<ApplyEntity> &dataSource() const { return m_dataSource; }
    // Files one request handed over by the messaging event handlers ("username", "applyStyle",
    // "applyMessage", "groupId", "groupname"); a request already listed is dropped.
    void addNewApply(const QVariantMap &info, const QString &loginUsername);
    // Replaces the list with the member's stored one.
    void loadDataSourceFromLocalDB(const QString &loginUsername);
    // Empties the list; storage keeps it for the next sign-in.
    void clear();
    // A handled request leaves the list and storage.
    void removeApply(const ApplyEntity &entity, const QString &loginUsername);

Q_SIGNALS:
    void dataSourceChanged();

private:
    QList<ApplyEntity> m_dataSource;
};
