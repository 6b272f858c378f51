/*
 * Builds each test's starting state: the base fixture's server callback creates every named
 * account with one shared password, then the constructor checks the client signed in, scripts the
 * fake app server's friend and profile endpoints, and loads the member's profile cache.
 * friendsAnswer encodes the friend list the way that endpoint answers it. makeBuddy and block act
 * on the service and then settle, so the next check sees their effect. shownRows reads a table row
 * by row, as the member would see it.
 */
#include "tests/unlinked/UnlinkedFixture.h"

#include "core/BaseTableViewCell.h"
#include "core/UserProfileManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>
#include <QTest>

// The login names include a phone-number-like pair, a non-Latin name and one that starts with a
// digit.
const QString UnlinkedFixture::kZhang = QStringLiteral("13800000001");
const QString UnlinkedFixture::kAnna = QStringLiteral("anna");
const QString UnlinkedFixture::kZoe = QStringLiteral("zoe");
const QString UnlinkedFixture::kWei = QStringLiteral("张伟");
const QString UnlinkedFixture::kDigits = QStringLiteral("9lives");
const QString UnlinkedFixture::kStranger = QStringLiteral("13800000005");

namespace {
QByteArray friendsAnswer()
{
    // Each friend record sets only loginName and memberName.
    const auto record = [](const QString &loginName, const QString &memberName) {
        return QJsonObject{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}};
    };
    const QJsonArray records{record(UnlinkedFixture::kZhang, QStringLiteral("张三")),
                             record(UnlinkedFixture::kAnna, QStringLiteral("anna")),
                             record(UnlinkedFixture::kZoe, QStringLiteral("阿明"))};
    // "data" holds a string rather than an array: the records are serialized to compact JSON and
    // then embedded, so a reader must parse the answer twice.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                                     {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

UnlinkedFixture::UnlinkedFixture()
    : MessagingFixture([](EmbeddedServer &server) {
        // kMember is in the list, so the signed-in member also exists on the server.
        for (const QString &name : {kMember, kZhang, kAnna, kZoe, kWei, kDigits, kStranger})
            server.createAccount(name, kPassword);
    })
{
    QVERIFY(!client()->loginInfo().isEmpty());
    env().server().reply(QStringLiteral("shop/member/getFriend.ajax"), friendsAnswer());
    // Nothing more to learn about the accounts without a profile.
    env().server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                         QByteArrayLiteral(R"({"code":"200","data":"[]"})"));
    UserProfileManager::sharedInstance()->initProfilo(kMember);
    // The profile load is not assumed to finish at once: QTRY_VERIFY polls until kZoe, the last
    // friend in the answer, is cached.
    QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kZoe).has_value());
}

void UnlinkedFixture::makeBuddy(const QString &username)
{
    // These calls return an error value that is false on success; the request goes from the member
    // and the acceptance from the other account.
    QVERIFY(!server().requestBuddy(kMember, username, QString()));
    QVERIFY(!server().answerBuddyRequest(username, kMember, true));
    settle();
}

void UnlinkedFixture::block(const QString &username)
{
    bool blocked = false;
    // The lambda holds a reference to a local, so it must run before this method returns; settle
    // gives it that chance, and blocked is set only on an empty error.
    MessagingClient::shared()->setBlocked(username, true, nullptr, [&blocked](const MessagingStatus &error) { blocked = !error; });
    settle();
    QVERIFY(blocked);
}

QStringList UnlinkedFixture::shownRows(QTableView *table, const std::function<bool(const QModelIndex &)> &isHeader)
{
    QStringList rows;
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Header rows become "[title]" and are not scrolled to.
        if (isHeader(index)) {
            rows << QStringLiteral("[%1]").arg(index.data().toString());
            continue;
        }
        // Only rows in view hold a cell.
        table->scrollTo(index);
        QCoreApplication::sendPostedEvents();
        auto *cell = qobject_cast<BaseTableViewCell *>(table->indexWidget(index));
        rows << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
    }
    return rows;
}
