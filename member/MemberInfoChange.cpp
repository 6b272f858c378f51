/*
 * Sends the member's record changes to the app server and decides whether an answer may be merged
 * into the stored record. send copies the changes, adds "memberId" and hands `accepted` exactly
 * the map that was sent. mergeIntoStoredRecord writes only after comparing login names.
 */
#include "member/MemberInfoChange.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "platform/foundation/Format.h"

#include <QDebug>

void MemberInfoChange::send(QObject *sender, const QString &memberId, const QVariantMap &changes, Accepted accepted,
                            Refused refused)
{
    QVariantMap parameters = changes;
    // QVariantMap::insert replaces an existing key, so a "memberId" inside `changes` is
    // overwritten by the argument.
    parameters.insert(QStringLiteral("memberId"), memberId);
    qDebug().noquote() << Format::string(QStringLiteral("======param:%@"), AppServer::redactedForLog(parameters));
    ServerRequest request;
    request.path = QStringLiteral("shop/member/modifyInfo.ajax");
    request.parameters = parameters;
    request.channel = ServerRequest::Channel::NoticeHUD;
    request.info = ServerRequest::Show::Error;
    request.failure = ServerRequest::Show::Error;
    AppServer::send(
        sender, request,
        [parameters, accepted](const ServerReply &) {
            if (accepted)
                accepted(parameters);
        },
        refused);
}

bool MemberInfoChange::mergeIntoStoredRecord(const QString &loginName, const QVariantMap &entries)
{
    const QString stored = AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString();
    // An empty login name never matches, so nothing is merged without one.
    if (loginName.isEmpty() || stored != loginName) {
        qDebug().noquote() << "an answer for a member no longer signed in is dropped";
        return false;
    }
    return AppConfig::modifyUserInfoByDic(entries);
}
