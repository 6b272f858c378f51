/*
 * Drives contacts screens one data row at a time. Each row runs against a fresh environment with
 * an in-memory server seeded with sample messaging data, a signed-in sample member, and app server
 * replies read from sample files. Each row's Show function pushes its screen onto the
 * environment's "通讯录" navigation stack, drives it, and returns whether the screen reached the
 * expected state. tour then checks the navigation title and compares a screenshot named after the
 * data tag. The address book source and the shared messaging client are reset at the end.
 */
#include "contacts/AddFriendCell.h"
#include "contacts/AddFriendViewController.h"
#include "contacts/AddressBookController.h"
#include "contacts/ApplyViewController.h"
#include "contacts/ContactSelectionViewController.h"
#include "contacts/EMRemarkImageView.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/UserProfileViewController.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/kits/AddressBook.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/Window.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {
// Every row signs in as this member.
const QString kSampleMember = SampleMessagingData::memberName();

// The sample server's member lookup for `loginName` (it answers by that field).
QByteArray sampleMember(const QString &loginName)
{
    const QJsonObject byNumber = QJsonDocument::fromJson(TestPaths::sampleFile(QStringLiteral("shop/member/memberByLoginName.ajax.json"))).object();
    const QJsonObject answers = byNumber.value(QStringLiteral("answers")).toObject();
    const QJsonValue answer = answers.contains(loginName) ? answers.value(loginName) : byNumber.value(QStringLiteral("otherwise"));
    return QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact);
}
} // namespace

// The contacts screens rendered to PNG under the build's test output, from the sample data the
// app runs with: the sample messaging members and the sample server's answers and address book.
class TestContactsTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(TestEnvironment &env, NavigationController *navigation)>;

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");

        QTest::newRow("cardfriends") << Show([](TestEnvironment &, NavigationController *navigation) {
            // Seven pending applications, so the unapplied count label must read "7".
            for (int i = 0; i < 7; ++i)
                ApplyViewController::shareController()->addNewApply(
                    {{QStringLiteral("username"), QStringLiteral("1390000000%1").arg(i)}, {QStringLiteral("applyStyle"), 0}});
            auto *list = new Main_CardFriendsController;
            navigation->pushViewController(list, false);
            MessagingFixture::settle();
            // Nicknames file under "P" (牌友…); the friend unknown to the app server and the
            // member's own row under "#"; the blocked friend left out.
            return list->unapplyCountLabel()->text() == QStringLiteral("7")
                   && list->indexBar()->titles() == QStringList({QStringLiteral("P"), QStringLiteral("#")})
                   && list->rowOfUsername(QStringLiteral("13800000006")) < 0;
        }) << QStringLiteral("通讯录");

        QTest::newRow("cardfriends-search") << Show([](TestEnvironment &, NavigationController *navigation) {
            auto *list = new Main_CardFriendsController;
            navigation->pushViewController(list, false);
            MessagingFixture::settle();
            // Chinese comes from the input method, not from key codes.
            list->searchBar()->textField()->setFocus();
            // The text goes to the field as a committed input method string, in one event.
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("小王"));
            QCoreApplication::sendEvent(list->searchBar()->textField(), &commit);
            // qWaitFor polls until exactly one search result appears or it times out.
            return QTest::qWaitFor([list] { return list->searchController()->resultsSource().size() == 1; })
                   && list->searchController()->searchResultsTableView()->isVisible();
        }) << QStringLiteral("通讯录");

        QTest::newRow("addfriend") << Show([](TestEnvironment &env, NavigationController *navigation) {
            // The reply is registered before the search, so pressing the search button gets the
            // sample member for this number.
            env.server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"), sampleMember(QStringLiteral("13800000004")));
            auto *add = new AddFriendViewController;
            navigation->pushViewController(add, false);
            add->textField()->setText(QStringLiteral("13800000004"));
            UiProbe::tap(add->view()->findChild<QPushButton *>(QStringLiteral("searchButton")));
            return QTest::qWaitFor([add] { return add->model()->rowCount() == 1; })
                   && add->cellAtRow(0)->textLabel()->text() == QStringLiteral("小王老师");
        }) << Localization::text("friend.add");

        QTest::newRow("profile") << Show([](TestEnvironment &env, NavigationController *navigation) {
            // The profile screen looks its member up through the same reply, which waits for the
            // name label below.
            env.server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"), sampleMember(QStringLiteral("13800000001")));
            auto *profile = new UserProfileViewController(QStringLiteral("13800000001"));
            navigation->pushViewController(profile, false);
            return QTest::qWaitFor([profile] { return profile->nameLabel()->text() == QStringLiteral("牌友小王"); });
        }) << Localization::text("title.profile");

        QTest::newRow("chooser") << Show([](TestEnvironment &, NavigationController *navigation) {
            auto *chooser = new ContactSelectionViewController;
            navigation->pushViewController(chooser, false);
            MessagingFixture::settle();
            // Taps the first three sample friends; the chooser must show three footer tiles and a
            // done button with the count 3.
            const QStringList friends = SampleMessagingData::friendNames();
            for (const QString &username : friends.first(3))
                UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(username));
            return chooser->footerTiles().size() == 3
                   && chooser->doneButton()->text() == Format::string(Localization::text("doneWithCount"), 3);
        }) << Localization::text("title.chooseContact");

        QTest::newRow("addressbook") << Show([](TestEnvironment &, NavigationController *navigation) {
            const QByteArray cards = TestPaths::sampleFile(QStringLiteral("addressbook/sample.vcf"));
            // The source returns vCards parsed from the sample file, with book and access granted,
            // so no real address book is read; tour resets it to an empty source.
            AddressBook::shared()->setSource([cards] {
                AddressBookReading reading;
                reading.hasBook = reading.accessGranted = true;
                reading.persons = AddressBook::parseVCards(cards);
                return reading;
            });
            auto *book = new AddressBookController;
            navigation->pushViewController(book, false);
            return QTest::qWaitFor([book] { return !book->indexBar()->titles().isEmpty(); });
        }) << QStringLiteral("手机通讯录");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);
        // Default window size, so screenshots match between runs.
        TestEnvironment env(Window::defaultSize());
        EmbeddedServer server(QStringLiteral(":memory:"));
        QVERIFY(SampleMessagingData::seed(&server));
        auto *client = MessagingFixture::signIn(&server, env.root() + QStringLiteral("/messaging"), kSampleMember,
                                                SampleMessagingData::memberPassword());
        QVERIFY(!client->loginInfo().isEmpty());
        // The friend list comes from the sample file for every row.
        env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), TestPaths::sampleFile(QStringLiteral("shop/member/getFriend.ajax.json")));
        UserProfileManager::sharedInstance()->initProfilo(kSampleMember);
        // Waits until the profile manager has loaded a profile for 13800000001, which the rows'
        // name checks rely on.
        QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(QStringLiteral("13800000001")).has_value());

        NavigationController *navigation = env.navigation(QStringLiteral("通讯录"));
        QVERIFY(show(env, navigation));
        QCOMPARE(UiProbe::navigationTitle(), title);
        // The screenshot is named after the row, e.g. "tour-contacts-addfriend".
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-contacts-") + QString::fromLatin1(QTest::currentDataTag()));
        // Detaches the navigation stack and resets the shared state so the next row starts from
        // its own environment.
        env.window().setRootViewController(nullptr);
        AddressBook::shared()->setSource({});
        MessagingClient::resetShared();
    }
};

QTEST_MAIN(TestContactsTour)
#include "tst_contacts_tour.moc"
