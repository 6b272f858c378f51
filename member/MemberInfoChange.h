#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The one change request of the member's own record: "shop/member/modifyInfo.ajax" with
// "memberId" and only the changed keys. The server's "info" and every failure show as errors;
// what the server accepted comes back (with "memberId") for the caller to merge.
class MemberInfoChange {
public:
    MemberInfoChange() = delete;

    using Accepted = std::function<void(const QVariantMap &sent)>;
    using Refused = std::function<void()>;
    // `refused` runs, after the message, for a refusal, an unreadable answer or a transport
    // failure.
    static void send(QObject *sender, const QString &memberId, const QVariantMap &changes, Accepted accepted,
                     Refused refused = {});

    // Merges `entries` into the stored record only while it is still the record of
    // `loginName`: an answer that arrives after another member signed in is dropped.
    static bool mergeIntoStoredRecord(const QString &loginName, const QVariantMap &entries);
};
