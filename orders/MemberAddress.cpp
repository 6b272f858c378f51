#include "orders/MemberAddress.h"

#include "core/AppConfig.h"
#include "platform/foundation/Format.h"

const QString MemberAddress::kPath = QStringLiteral("shop/member/MemberAddress.html");

namespace {
ServerRequest request(const QVariantMap &parameters)
{
    ServerRequest request;
    request.path = MemberAddress::kPath;
    request.parameters = parameters;
    request.channel = ServerRequest::Channel::Toast;
    return request;
}

QVariant memberId()
{
    return AppConfig::getUserInfoByKey(QStringLiteral("id"));
}

QString idText(const QVariantMap &record)
{
    return MemberAddress::text(record, "id");
}
} // namespace

ServerRequest MemberAddress::get()
{
    return request({{QStringLiteral("service"), QStringLiteral("get")},
                    {QStringLiteral("memberId"), memberId()},
                    {QStringLiteral("page"), QStringLiteral("1")}});
}

ServerRequest MemberAddress::del(const QVariant &id)
{
    return request({{QStringLiteral("service"), QStringLiteral("del")}, {QStringLiteral("id"), id}});
}

ServerRequest MemberAddress::save(const QVariantMap &entries, const std::optional<QVariant> &id)
{
    QVariantMap parameters = entries;
    parameters.insert(QStringLiteral("service"), id ? QStringLiteral("upd") : QStringLiteral("add"));
    parameters.insert(QStringLiteral("memberId"), memberId());
    if (id)
        parameters.insert(QStringLiteral("id"), *id);
    return request(parameters);
}

QString MemberAddress::text(const QVariantMap &record, const char *key)
{
    const QVariant value = record.value(QLatin1String(key));
    return value.isNull() ? QString() : Format::describe(value);
}

bool MemberAddress::sameRecord(const QVariantMap &a, const QVariantMap &b)
{
    const QString ida = idText(a);
    const QString idb = idText(b);
    if (ida.isEmpty() || idb.isEmpty())
        return ida.isEmpty() && idb.isEmpty() && a == b;
    return ida == idb;
}
