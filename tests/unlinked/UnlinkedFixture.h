#pragma once

#include "tests/support/MessagingFixture.h"

#include <QString>
#include <QStringList>

#include <functional>

class QModelIndex;
class QTableView;

// One test case's app: the member signed in to an embedded messaging service with a few other
// accounts, and their nicknames in the profile cache (from the fake app server's friend list).
class UnlinkedFixture : public MessagingFixture {
public:
    static const QString kZhang;     // 13800000001, "张三"
    static const QString kAnna;      // "anna", "anna"
    static const QString kZoe;       // "zoe", shown as "阿明"
    static const QString kWei;       // "张伟", no profile
    static const QString kDigits;    // "9lives", no profile
    static const QString kStranger;  // 13800000005, no profile

    UnlinkedFixture();

    void makeBuddy(const QString &username);
    // Blocked on the service, through the member's own client.
    void block(const QString &username);

    // A sectioned list as the member reads it: headers as "[A]", rows by their cell's label.
    static QStringList shownRows(QTableView *table, const std::function<bool(const QModelIndex &)> &isHeader);
};
