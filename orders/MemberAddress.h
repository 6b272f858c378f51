#pragma once

#include "core/ServerRequest.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The member's delivery address book on the app server: one endpoint whose "service" picks
// the operation. Answers and failures go to the 2 s toast of the sending screen.
class MemberAddress {
public:
    MemberAddress() = delete;

    static const QString kPath;  // "shop/member/MemberAddress.html"

    // The whole list (the app never asks past page "1").
    static ServerRequest get();
    // Deletes the record with `id`, sent as received.
    static ServerRequest del(const QVariant &id);
    // Adds a record from the form's entries ("address", "qu", "receiveName", "receiveTel",
    // "sex"); with `id` it changes that record instead ("upd").
    static ServerRequest save(const QVariantMap &entries, const std::optional<QVariant> &id = std::nullopt);
    // An entry of a record as text ("" for none; numbers in their plain form).
    static QString text(const QVariantMap &record, const char *key);

    // Two records are the same address when their ids match (by text form); records without
    // an id only match a record equal in every entry.
    static bool sameRecord(const QVariantMap &a, const QVariantMap &b);
};
