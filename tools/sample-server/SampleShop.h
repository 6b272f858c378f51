#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The few sample answers that depend on what was asked: the area tree one level at a time
// ("shop/area.ajax", from shop/area-tree.json) and the member's address book
// ("shop/member/MemberAddress.html"), kept in memory for the run and seeded from
// shop/member/address-book.json.
class SampleShop {
public:
    explicit SampleShop(const QDir &root);

    // The answer for `relative` ("shop/area.ajax") with the request's "v" (empty when none
    // was sent); nothing for paths answered from files.
    std::optional<QJsonObject> answer(const QString &relative, const QString &v);

private:
    QJsonObject areas(const QJsonObject &v) const;
    QJsonObject addresses(const QJsonObject &v);

    QJsonArray m_tree;
    QJsonArray m_book;
    int m_nextId = 1;
};
