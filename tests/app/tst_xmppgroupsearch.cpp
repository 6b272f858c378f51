// The public groups' search over the XMPP back end against a real Prosody, tapped through the
// window: a group's id typed in any case finds the group, one that names no group says so, and
// the search's cancel button answers while a lookup waits.
#include "contacts/PublicGroupDetailViewController.h"
#include "contacts/PublicGroupListViewController.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {
const QString kSubject = QStringLiteral("周末掼蛋");
} // namespace

class TestXmppGroupSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> server;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<XmppFixture> fixture;
    std::unique_ptr<XmppClient> owner;
    XmppClient *member = nullptr; // the shared client
    QString groupId;

    // The list of public groups, opened and loaded.
    PublicGroupListViewController *openList()
    {
        auto *screen = new PublicGroupListViewController;
        env->navigation()->pushViewController(screen, false);
        if (!XmppFixture::waitUntil([screen] { return UiProbe::waitingHints(screen->view()).isEmpty(); }))
            return nullptr;
        return screen;
    }

    // Types `text` into the search bar as a member does and presses the keyboard's search key.
    static bool search(PublicGroupListViewController *screen, const QString &text)
    {
        QLineEdit *field = screen->searchBar()->textField();
        if (!UiProbe::tap(field))
            return false;
        QTest::keyClicks(field, text);
        // The search by subject answers first, however long its worker takes.
        if (!XmppFixture::waitUntil([] { return RealtimeSearchUtil::currentUtil()->isIdle(); }))
            return false;
        QCoreApplication::sendPostedEvents();
        QTest::keyClick(field, Qt::Key_Return);
        return true;
    }

    static int resultCount(PublicGroupListViewController *screen)
    {
        return screen->searchController()->searchResultsTableView()->model()->rowCount();
    }

    static QString inCase(const QString &id, const QString &typed)
    {
        if (typed == QLatin1String("capitals"))
            return id.toUpper();
        QString mixed = id;
        for (qsizetype i = 0; i < mixed.size(); i += 2)
            mixed[i] = mixed.at(i).toUpper();
        return mixed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<ProsodyServer>();
        QVERIFY2(server->start(), qPrintable(server->output()));
    }

    void cleanupTestCase() { server.reset(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        fixture = std::make_unique<XmppFixture>(*server);
        const QString memberName = XmppFixture::member(QStringLiteral("seek"));
        const QString ownerName = XmppFixture::member(QStringLiteral("hall"));
        member = fixture->makeClient(memberName).release();
        MessagingClient::setShared(member);
        owner = fixture->makeClient(ownerName);
        QVERIFY(XmppFixture::signIn(*member, memberName));
        QVERIFY(XmppFixture::signIn(*owner, ownerName));
        GroupDraft draft;
        draft.subject = kSubject;
        draft.style = GroupStyle::PublicOpenJoin;
        const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
            [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner->createGroup(draft, c, d); });
        QVERIFY2(created.ok(), created.error ? qPrintable(created.error->description) : "");
        groupId = created.value.groupId;
        QVERIFY(groupId != groupId.toUpper());
    }

    void cleanup()
    {
        // Screens go before the client they show.
        env->navigation()->popToRootViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents();
        MessagingClient::resetShared();
        member = nullptr;
        owner.reset();
        fixture.reset();
        env.reset();
    }

    void anIdFindsItsGroupInAnyCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::newRow("in capitals") << "capitals" << true;
        QTest::newRow("in mixed case") << "mixed" << true;
        QTest::newRow("in capitals, naming no group") << "capitals" << false;
    }

    // Each is answered before a request to the server would give up (it waited for the room's
    // answer in vain): the group found, or "not found".
    void anIdFindsItsGroupInAnyCase()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        PublicGroupListViewController *screen = openList();
        QVERIFY(screen);
        const QString asTyped = inCase(exists ? groupId : groupId + QStringLiteral("f"), typed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(search(screen, asTyped));
        QVERIFY(UiProbe::waitingHints(screen->view()).contains(Localization::text("searching")));
        QVERIFY(XmppFixture::waitUntil([screen] { return UiProbe::waitingHints(screen->view()).isEmpty(); }));
        qInfo().noquote() << QStringLiteral("answered in %1 ms").arg(clock.elapsed());
        if (!exists) {
            QCOMPARE(UiProbe::toastText(), Localization::text("notFound"));
            QCOMPARE(resultCount(screen), 0);
            return;
        }
        QCOMPARE(UiProbe::toastText(), QString());
        QCOMPARE(resultCount(screen), 1);
        // The group found opens as the room knows it.
        QVERIFY(UiProbe::tapText(screen->searchController()->searchResultsTableView(), kSubject));
        auto *detail = qobject_cast<PublicGroupDetailViewController *>(env->navigation()->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->groupId(), groupId);
        QVERIFY(XmppFixture::waitUntil([detail] { return detail->footerButton()->isEnabled(); }));
        QCOMPARE(detail->nameLabel()->text(), kSubject);
        QCOMPARE(detail->footerButton()->text(), Localization::text("group.join"));
    }

    // The cancel button is drawn over nothing that waits: it ends the search at once, and the
    // answer that comes afterwards shows nothing.
    void cancelAnswersDuringALookup()
    {
        PublicGroupListViewController *screen = openList();
        QVERIFY(screen);
        QVERIFY(search(screen, groupId.toUpper()));
        QVERIFY(UiProbe::waitingHints(screen->view()).contains(Localization::text("searching")));
        QPushButton *cancel = screen->searchBar()->cancelButton();
        QVERIFY(UiProbe::tap(cancel));
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList());
        QCOMPARE(screen->searchBar()->text(), QString());
        QVERIFY(!screen->searchBar()->showsCancelButton());
        QVERIFY(!screen->searchController()->searchResultsTableView()->isVisible());
        // The lookup given up has its answer by the time the same one, asked after it, has its own.
        QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                    member->findPublicGroup(groupId.toUpper(), c, d);
                }).ok());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(UiProbe::toastText(), QString());
        QCOMPARE(resultCount(screen), 0);
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList());
        // The list answers again.
        QVERIFY(UiProbe::tapRow(screen->tableView(), 0));
        QVERIFY(qobject_cast<PublicGroupDetailViewController *>(env->navigation()->topViewController()));
    }
};

QTEST_MAIN(TestXmppGroupSearch)
#include "tst_xmppgroupsearch.moc"
