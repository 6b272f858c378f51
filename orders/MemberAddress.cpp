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
    const QVariant id = record.value(QStringLiteral("id"));
    return id.isNull() ? QString() : Format::string(QStringLiteral("%@"), id);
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

ServerRequest MemberAddress::save(const QVariantMap &entries, const QVariant &id)
{
    QVariantMap parameters = entries;
    parameters.insert(QStringLiteral("service"), id.isValid() ? QStringLiteral("upd") : QStringLiteral("add"));
    parameters.insert(QStringLiteral("memberId"), memberId());
    if (id.isValid())
        parameters.insert(QStringLiteral("id"), id);
    return request(parameters);
}

bool MemberAddress::sameRecord(const QVariantMap &a, const QVariantMap &b)
{
    const QString ida = idText(a);
    const QString idb = idText(b);
    if (ida.isEmpty() || idb.isEmpty())
        return ida.isEmpty() && idb.isEmpty() && a == b;
    return ida == idb;
}
