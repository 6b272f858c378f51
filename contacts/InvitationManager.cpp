/*
 * Keeps pending friend requests, group invitations and join applications in two places: a stored
 * list per user and an in-memory list for the screen. The stored side is a QVariantList of maps in
 * the user defaults, keyed by the login user name. applyEmtitiesWithloginUser reads it, and
 * addInvitation and removeInvitation rewrite it whole through storeList. addNewApply,
 * loadDataSourceFromLocalDB, clear and removeApply change the in-memory side, and each of them
 * emits dataSourceChanged. addNewApply and removeApply touch storage only when they are given a
 * login name.
 */
#include "contacts/InvitationManager.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"

#include <QDebug>

#include <algorithm>

namespace {
QString textOf(const QVariantMap &info, const QString &key)
{
    return info.value(key).toString();
}

void storeList(const QString &loginUser, const QList<ApplyEntity> &entities)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // The key is the bare user name: never write over a value that is not a request list.
    const QVariant existing = defaults->objectForKey(loginUser);
    // A missing key gives an invalid variant and is written. An existing list is replaced. Any
    // other stored type stops the write, and the whole update is dropped.
    if (existing.isValid() && existing.typeId() != QMetaType::QVariantList) {
        // The key is the member's login name, which stays out of the log.
        qDebug().noquote() << QStringLiteral("requests not stored: their key holds other data");
        return;
    }
    QVariantList list;
    for (const ApplyEntity &entity : entities)
        list.append(entity.toMap());
    defaults->setObject(list, loginUser);
    defaults->synchronize();
}
} // namespace

InvitationManager::InvitationManager(QObject *parent)
    : QObject(parent)
{
}

InvitationManager *InvitationManager::sharedInstance()
{
    return SharedInstance<InvitationManager>::holder().get();
}

void InvitationManager::addInvitation(const ApplyEntity &entity, const QString &loginUser)
{
    // The list is read, changed and written back as a whole. The new request is appended, so
    // storage stays oldest first.
    QList<ApplyEntity> entities = applyEmtitiesWithloginUser(loginUser);
    entities.append(entity);
    storeList(loginUser, entities);
}

void InvitationManager::removeInvitation(const ApplyEntity &entity, const QString &loginUser)
{
    QList<ApplyEntity> entities = applyEmtitiesWithloginUser(loginUser);
    // isSameRequest decides what matches, and only the first match is erased. When nothing
    // matches, the list is still written back unchanged.
    const auto it = std::find_if(entities.begin(), entities.end(),
                                 [&entity](const ApplyEntity &stored) { return stored.isSameRequest(entity); });
    if (it != entities.end())
        entities.erase(it);
    storeList(loginUser, entities);
}

QList<ApplyEntity> InvitationManager::applyEmtitiesWithloginUser(const QString &loginUser) const
{
    QList<ApplyEntity> entities;
    const QVariant stored = UserDefaults::standardUserDefaults()->objectForKey(loginUser);
    // Anything other than a list, including no stored value at all, gives an empty result. Inside
    // the list, entries that are not maps are skipped.
    if (stored.typeId() != QMetaType::QVariantList)
        return entities;
    for (const QVariant &entry : stored.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            entities.append(ApplyEntity::fromMap(entry.toMap()));
    }
    return entities;
}

void InvitationManager::addNewApply(const QVariantMap &info, const QString &loginUsername)
{
    const QString username = textOf(info, QStringLiteral("username"));
    // A request without an applicant user name is dropped before anything is stored or emitted.
    if (username.isEmpty())
        return;
    ApplyEntity entity;
    entity.applicantUsername = username;
    entity.style = info.value(QStringLiteral("applyStyle")).toInt();
    entity.reason = textOf(info, QStringLiteral("applyMessage"));
    entity.receiverUsername = loginUsername;
    entity.groupId = textOf(info, QStringLiteral("groupId"));
    if (entity.groupId.isEmpty())
        entity.groupId = QStringLiteral("");
    entity.groupSubject = textOf(info, QStringLiteral("groupname"));
    if (entity.groupSubject.isEmpty())
        entity.groupSubject = QStringLiteral("");

    // Group requests count as duplicates only within the same group. For example, one user
    // inviting to two groups gives two entries, but a second friend request from a listed user is
    // dropped whatever its group id. Only the in-memory list is searched; storage is not.
    const bool ofGroup = entity.style == ApplyEntity::GroupInvitation || entity.style == ApplyEntity::JoinApplication;
    const bool listed = std::any_of(m_dataSource.cbegin(), m_dataSource.cend(), [&](const ApplyEntity &other) {
        return other.style == entity.style && other.applicantUsername == entity.applicantUsername
            && (!ofGroup || other.groupId == entity.groupId);
    });
    if (listed)
        return;
    // Without a signed-in member there is no list of theirs to keep it in.
    if (!loginUsername.isEmpty())
        addInvitation(entity, loginUsername);
    // The entry is prepended, so the newest arrival sits on top of the screen even though storage
    // appended it at the end.
    m_dataSource.prepend(entity);
    emit dataSourceChanged();
}

void InvitationManager::loadDataSourceFromLocalDB(const QString &loginUsername)
{
    // The list is cleared first, so an empty login name leaves an empty list rather than the
    // previous member's requests.
    m_dataSource.clear();
    if (!loginUsername.isEmpty())
        m_dataSource = applyEmtitiesWithloginUser(loginUsername);
    emit dataSourceChanged();
}

void InvitationManager::clear()
{
    m_dataSource.clear();
    emit dataSourceChanged();
}

void InvitationManager::removeApply(const ApplyEntity &entity, const QString &loginUsername)
{
    // The in-memory entry is found with ApplyEntity's operator==, while removeInvitation matches
    // the stored entry with isSameRequest.
    const auto it = std::find(m_dataSource.begin(), m_dataSource.end(), entity);
    if (it != m_dataSource.end())
        m_dataSource.erase(it);
    if (!loginUsername.isEmpty())
        removeInvitation(entity, loginUsername);
    // The signal is emitted even when no entry was found, so the screen redraws either way.
    emit dataSourceChanged();
}
