/*
 * Keeps the area tree and a member's address book in memory for the run, each read once from a
 * sample file by the constructor. answer() parses the request's "v" and dispatches by path: area
 * lookups read the tree, and address-book services list, add, delete or update entries of m_book.
 * Changes last only while the server runs, since nothing here writes the files.
 */
#include "tools/sample-server/SampleShop.h"

#include <QFile>
#include <QJsonDocument>

namespace {
QJsonValue readJson(const QString &path)
{
    QFile file(path);
    // A missing file gives a null value and unparsable text an empty array, so either one leaves
    // an empty tree or book.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QString text(const QJsonValue &value)
{
    // Ids may arrive as numbers or as text; numbers are formatted with 15 significant digits, so
    // 12 and "12" compare equal.
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString();
}

QJsonObject reply(const QJsonArray &data)
{
    return {{QStringLiteral("code"), QStringLiteral("200")},
            {QStringLiteral("info"), QString()},
            {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
}

QJsonObject refusal(const QString &info)
{
    return {{QStringLiteral("code"), QStringLiteral("300")}, {QStringLiteral("info"), info}};
}

// One level of the tree as the app sees it: "id" and "name" of each area.
QJsonArray level(const QJsonArray &areas)
{
    QJsonArray out;
    for (const QJsonValue &area : areas)
        out.append(QJsonObject{{QStringLiteral("id"), area[QStringLiteral("id")]}, {QStringLiteral("name"), area[QStringLiteral("name")]}});
    return out;
}
} // namespace

SampleShop::SampleShop(const QDir &root)
    : m_tree(readJson(root.filePath(QStringLiteral("shop/area-tree.json"))).toArray())
    , m_book(readJson(root.filePath(QStringLiteral("shop/member/address-book.json"))).toArray())
{
    // New ids continue past the largest seeded one: ids 3 and "7" give 8; an empty book keeps 1.
    for (const QJsonValue &record : m_book)
        m_nextId = qMax(m_nextId, text(record[QStringLiteral("id")]).toInt() + 1);
}

std::optional<QJsonObject> SampleShop::answer(const QString &relative, const QString &v)
{
    const QJsonObject parameters = QJsonDocument::fromJson(v.toUtf8()).object();
    if (relative == QLatin1String("shop/area.ajax"))
        return areas(parameters);
    if (relative == QLatin1String("shop/member/MemberAddress.html"))
        return addresses(parameters);
    return std::nullopt;
}

QJsonObject SampleShop::areas(const QJsonObject &v) const
{
    // Without an id the provinces are answered. An id is sought among the provinces, then among
    // each province's cities, and an id matching neither gets an empty list.
    if (!v.contains(QStringLiteral("id")))
        return reply(level(m_tree));
    const QString id = text(v[QStringLiteral("id")]);
    for (const QJsonValue &province : m_tree) {
        if (text(province[QStringLiteral("id")]) == id)
            return reply(level(province[QStringLiteral("children")].toArray()));
        for (const QJsonValue &city : province[QStringLiteral("children")].toArray()) {
            if (text(city[QStringLiteral("id")]) == id)
                return reply(level(city[QStringLiteral("children")].toArray()));
        }
    }
    return reply({});
}

QJsonObject SampleShop::addresses(const QJsonObject &v)
{
    static const QStringList kFields = {QStringLiteral("receiveName"), QStringLiteral("receiveTel"), QStringLiteral("qu"),
                                        QStringLiteral("address"), QStringLiteral("sex")};
    const QString service = v[QStringLiteral("service")].toString();
    const QString id = text(v[QStringLiteral("id")]);
    const auto find = [this, &id] {
        for (qsizetype i = 0; i < m_book.size(); ++i) {
            if (text(m_book.at(i)[QStringLiteral("id")]) == id)
                return i;
        }
        return qsizetype(-1);
    };
    // Here the whole records go back, not just id and name.
    if (service == QLatin1String("get"))
        return reply(m_book);
    if (service == QLatin1String("add")) {
        // The answer to an add is an empty list, not the new id.
        QJsonObject record{{QStringLiteral("id"), m_nextId++}};
        for (const QString &field : kFields)
            record.insert(field, v[field]);
        m_book.append(record);
        return reply({});
    }
    // The lookup runs before the service is checked, so an unknown service whose id is not in the
    // book gets the missing-address refusal.
    const qsizetype at = find();
    if (at < 0)
        return refusal(QStringLiteral("地址不存在"));
    if (service == QLatin1String("del")) {
        m_book.removeAt(at);
        return reply({});
    }
    if (service == QLatin1String("upd")) {
        QJsonObject record = m_book.at(at).toObject();
        for (const QString &field : kFields)
            record.insert(field, v[field]);
        m_book.replace(at, record);
        return reply({});
    }
    return refusal(QStringLiteral("未知的操作"));
}
