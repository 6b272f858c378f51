/*
 * Tests the requests screen against an in-memory embedded messaging server. init creates four
 * accounts and signs the member in, and wires the client's friend-request and join-application
 * signals to the shared controller's addNewApply, as the app's handlers do. It also creates a
 * group of the member's that takes applications and a group the owner invites the member to, then
 * pushes the shared controller and attaches a model tester. Tests make a request arrive,
 * optionally make the server fail or answer first from another device, and tap accept or reject.
 * After settling they compare the HUD hint, the toast, the rows, the stored requests and what the
 * sender's inbox received.
 */
#include "contacts/ApplyFriendCell.h"
#include "contacts/ApplyViewController.h"
#include "contacts/InvitationManager.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {
using TestMembers::kMember;
// Account names for the three other parties: the one asking to be friends, the one applying to the
// member's group, and the group owner who invites the member.
const QString kRequester = QStringLiteral("13800000001");
const QString kApplicant = QStringLiteral("13800000002");
const QString kOwner = QStringLiteral("13800000003");
using TestMembers::kPassword;

// Everything the service queued, and what that queued in turn; the views' zero-delay layouts too.

QVariantMap incomingRequest(const QString &from, const QString &message)
{
    // A friend request as the handlers file it: applyStyle 0, with the sender as both title and
    // username.
    return {{QStringLiteral("title"), from},
            {QStringLiteral("username"), from},
            {QStringLiteral("applyMessage"), message},
            {QStringLiteral("applyStyle"), 0}};
}

// A group request whose title and group name are always 夜场. Tests pass style 1 for an invitation
// and 2 for a join application.
QVariantMap groupRequest(int style, const QString &from, const QString &groupId, const QString &message)
{
    return {{QStringLiteral("title"), QStringLiteral("夜场")},
            {QStringLiteral("groupId"), groupId},
            {QStringLiteral("username"), from},
            {QStringLiteral("groupname"), QStringLiteral("夜场")},
            {QStringLiteral("applyMessage"), message},
            {QStringLiteral("applyStyle"), style}};
}
} // namespace

// The requests screen against the embedded messaging service: what the member sees while and
// after answering, and what reaches the other side.
class TestApplyScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<EmbeddedServer> server;
    std::unique_ptr<NavigationController> navigation;
    // Reset before the screen can go away, both in cleanup and at the start of
    // answerAfterTheScreenClosed, where the controller may be deleted.
    std::unique_ptr<QAbstractItemModelTester> tester;
    // A QPointer, so answerAfterTheScreenClosed can see whether the controller was deleted.
    QPointer<ApplyViewController> screen;
    // Set by the createGroup callback in init, so it is only filled after the settle there.
    QString applicationGroup; // the member's group that takes applications
    QString invitationGroup; // the group the owner invited the member to

    // Returns null when the row has no index widget or its widget isn't an ApplyFriendCell.
    ApplyFriendCell *cellAt(int row) const
    {
        return qobject_cast<ApplyFriendCell *>(screen->tableView()->indexWidget(screen->model()->index(row, 0)));
    }

    // Reads each row's title label in model order; every row must already have a cell.
    QStringList titles() const
    {
        QStringList list;
        for (int row = 0; row < screen->model()->rowCount(); ++row)
            list.append(cellAt(row)->titleLabel()->text());
        return list;
    }

    // Number of requests stored for the member; compared against the rows to show the store and
    // the screen agree.
    qsizetype stored() const { return InvitationManager::sharedInstance()->applyEmtitiesWithloginUser(kMember).size(); }

    // The request of `kind` as the member's app files it; answers who sent it.
    QString arrive(const QString &kind)
    {
        // A friend request travels peer → server → client, whose buddyRequestReceived handler from
        // init calls addNewApply.
        if (kind == QLatin1String("friend")) {
            server->peer(kRequester).requestBuddy(kMember, QStringLiteral("一起打牌"));
            MessagingFixture::settle();
            return kRequester;
        }
        // A join application reaches the member's client as joinApplicationReceived, filed with
        // style 2.
        if (kind == QLatin1String("join")) {
            server->peer(kApplicant).applyToGroup(applicationGroup, QStringLiteral("想加入"));
            MessagingFixture::settle();
            return kApplicant;
        }
        // The service took the invitation itself; nothing of the app files these, so by hand.
        screen->addNewApply(groupRequest(1, kOwner, invitationGroup, QStringLiteral("邀请你加入夜场")));
        MessagingFixture::settle();
        return kOwner;
    }

    // The member's other device answers first.
    void answerElsewhere(const QString &kind)
    {
        // Each answer is a refusal made as the member. It must return no error, so the later tap
        // finds the request already answered.
        if (kind == QLatin1String("friend"))
            QVERIFY(!server->answerBuddyRequest(kMember, kRequester, false));
        else if (kind == QLatin1String("join"))
            QVERIFY(!server->answerJoinApplication(kMember, applicationGroup, kApplicant, false, QString()));
        else
            QVERIFY(!server->declineGroupInvitation(kMember, invitationGroup, kOwner, QString()));
        MessagingFixture::settle();
    }

    // Server operation that failNext makes fail for the member's answer. Invitations map only to
    // the decline operation, since accepting an invitation is never made to fail.
    static QString operationOf(const QString &kind)
    {
        if (kind == QLatin1String("friend"))
            return QStringLiteral("answerBuddyRequest");
        if (kind == QLatin1String("join"))
            return QStringLiteral("answerJoinApplication");
        return QStringLiteral("declineGroupInvitation");
    }

    // Kind of envelope the sender receives when the member answers.
    static QString answerEnvelopeOf(const QString &kind)
    {
        if (kind == QLatin1String("friend"))
            return QStringLiteral("buddyAnswer");
        if (kind == QLatin1String("join"))
            return QStringLiteral("joinApplicationAnswered");
        return QStringLiteral("groupInvitationDeclined");
    }

private Q_SLOTS:
    // Installed once for the whole case, so Localization::text resolves the keys used in checks.
    void initTestCase() { Localization::install(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Each test gets a fresh in-memory server, so no accounts or groups carry over.
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        for (const QString &name : {kMember, kRequester, kApplicant, kOwner})
            QVERIFY(!server->createAccount(name, kPassword));
        // The client keeps its files under the per-test environment root.
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"));
        QVERIFY(!client->loginInfo().isEmpty());

        // What the app's handlers hand over.
        connect(client, &MessagingClient::buddyRequestReceived, this,
                [](const QString &from, const std::optional<QString> &message) {
                    // With no message attached, the sender's name is filed as the message.
                    ApplyViewController::shareController()->addNewApply(incomingRequest(from, message.value_or(from)));
                });
        connect(client, &MessagingClient::joinApplicationReceived, this,
                [](const QString &groupId, const QString &, const QString &applicant, const QString &reason,
                   const MessagingStatus &error) {
                    // Applications that arrive with an error are not filed.
                    if (!error)
                        ApplyViewController::shareController()->addNewApply(groupRequest(2, applicant, groupId, reason));
                });

        GroupDraft open;
        open.subject = QStringLiteral("周末牌局");
        open.style = GroupStyle::PublicJoinNeedApproval;
        // The group id arrives through the callback, which runs only once the settle below
        // delivers it.
        client->createGroup(open, client, [this](const MessagingResult<MessagingGroup> &result) {
            applicationGroup = result.value.groupId;
        });
        GroupDraft invitation;
        invitation.subject = QStringLiteral("夜场");
        invitation.invitees = {kMember};
        // The owner's group lists the member as invitee; its id is returned directly.
        invitationGroup = server->peer(kOwner).createGroup(invitation).value.groupId;
        MessagingFixture::settle();
        QVERIFY(!applicationGroup.isEmpty());
        QVERIFY(!invitationGroup.isEmpty());

        navigation = std::make_unique<NavigationController>(new ViewController);
        env->window().setRootViewController(navigation.get());
        // The shared controller is one instance across calls, which answerAfterTheScreenClosed
        // checks after popping.
        screen = ApplyViewController::shareController();
        navigation->pushViewController(screen, false);
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        env->window().setRootViewController(nullptr);
        navigation.reset();
        // The shared client is dropped before the server it is connected to.
        MessagingClient::resetShared();
        server.reset();
        env.reset();
    }

    void answerMatrix_data()
    {
        // Each row fixes the request kind, the answer, an optional fault, whether the HUD appears,
        // the expected toast key, the rows left and what the sender gets.
        QTest::addColumn<QString>("kind"); // friend request, join application, group invitation
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("fault"); // "", "failure" (the service fails), "elsewhere" (already answered)
        QTest::addColumn<bool>("waits"); // a request goes out, under the HUD
        QTest::addColumn<QString>("toast"); // key of the toast, "" for none
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("peerGets"); // "" nothing, "yes" accepted, "no" refused or declined

        // For friend and join, a failed answer keeps the row and toasts. Accepting a request
        // already answered elsewhere also fails and keeps it, while refusing one answered
        // elsewhere removes it silently.
        for (const QString kind : {"friend", "join"}) {
            // Row names join the kind and the suffix, e.g. "friend accepted".
            const auto row = [&kind](const char *what) -> QTestData & {
                return QTest::newRow((kind + what).toLatin1().constData());
            };
            row(" accepted") << kind << true << "" << true << "" << 0 << "yes";
            row(" accept fails") << kind << true << "failure" << true << "acceptFail" << 1 << "";
            row(" accept, answered elsewhere") << kind << true << "elsewhere" << true << "acceptFail" << 1 << "";
            row(" refused") << kind << false << "" << true << "" << 0 << "no";
            row(" refuse fails") << kind << false << "failure" << true << "rejectFail" << 1 << "";
            row(" refuse, answered elsewhere") << kind << false << "elsewhere" << true << "" << 0 << "";
        }
        // Accepting an invitation shows no HUD, removes the row and sends the owner nothing.
        QTest::newRow("invitation accepted") << "invitation" << true << "" << false << "" << 0 << "";
        QTest::newRow("invitation declined") << "invitation" << false << "" << true << "" << 0 << "no";
        QTest::newRow("invitation decline fails")
            << "invitation" << false << "failure" << true << "rejectFail" << 1 << "";
        QTest::newRow("invitation decline, answered elsewhere")
            << "invitation" << false << "elsewhere" << true << "" << 0 << "";
    }

    void answerMatrix()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accept);
        QFETCH(QString, fault);
        QFETCH(bool, waits);
        QFETCH(QString, toast);
        QFETCH(int, left);
        QFETCH(QString, peerGets);

        const QString sender = arrive(kind);
        QCOMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(stored(), 1);
        // failNext arms the next call of that operation to fail with a network error, before the
        // tap triggers it.
        if (fault == QLatin1String("failure"))
            server->failNext(operationOf(kind), MessagingError{MessagingErrorCode::Network, QStringLiteral("down")});
        else if (fault == QLatin1String("elsewhere"))
            answerElsewhere(kind);
        // Empties the sender's inbox, so only an envelope caused by the tap is counted; an answer
        // from elsewhere doesn't show up.
        server->peer(sender).clearInbox();

        QVERIFY(UiProbe::tapButtonIn(cellAt(0), Localization::text(accept ? "accept" : "reject")));
        // Checked before settling: the HUD hint is up while a request is outstanding.
        QCOMPARE(UiProbe::waitingHints(screen->view()),
                 waits ? QStringList{Localization::text("sendingApply")} : QStringList{});
        // No toast appears before the answer returns.
        QVERIFY(UiProbe::toastText().isNull());

        MessagingFixture::settle();
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{});
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : Localization::text(toast));
        // The model, the controller's data source and the store must all agree on what is left.
        QCOMPARE(screen->model()->rowCount(), left);
        QCOMPARE(screen->dataSource().size(), left);
        QCOMPARE(stored(), left);
        const QList<QJsonObject> answers = server->peer(sender).envelopes(answerEnvelopeOf(kind));
        QCOMPARE(answers.size(), peerGets.isEmpty() ? 0 : 1);
        // The accepted flag is checked only for friend and join answers; for invitations only the
        // envelope count is compared.
        if (!peerGets.isEmpty() && kind != QLatin1String("invitation"))
            QCOMPARE(answers.first().value(QStringLiteral("accepted")).toBool(), peerGets == QLatin1String("yes"));
    }

    // Friend rows are titled with the sender. Both group kinds show the localized group-apply
    // title instead of the group name in the request.
    void rows_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("severalLines");

        const QString longText =
            QStringLiteral("周六晚上七点在老地方打牌，三缺一，你来不来？来的话带上上次那副牌，顺便叫上小李一起。");
        QTest::newRow("friend, no message") << incomingRequest(kRequester, QString()) << kRequester << false;
        QTest::newRow("friend, one line") << incomingRequest(kRequester, QStringLiteral("你好")) << kRequester << false;
        QTest::newRow("friend, several lines") << incomingRequest(kRequester, longText) << kRequester << true;
        QTest::newRow("join, several lines") << groupRequest(2, kApplicant, QStringLiteral("g1"), longText)
                                             << Localization::text("title.groupApply") << true;
        QTest::newRow("invitation, one line") << groupRequest(1, kOwner, QStringLiteral("g2"), QStringLiteral("来吗"))
                                              << Localization::text("title.groupApply") << false;
    }

    void rows()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, title);
        QFETCH(bool, severalLines);

        // The profile cache's nickname is not what a request row shows.
        ProfileObject known(QStringLiteral("cluser"));
        known.setText(QStringLiteral("username"), kRequester);
        known.setText(QStringLiteral("nickname"), QStringLiteral("小王"));
        UserProfileManager::sharedInstance()->saveProfiloUserInMemory(known);

        screen->addNewApply(info);
        MessagingFixture::settle();
        ApplyFriendCell *cell = cellAt(0);
        QVERIFY(cell);
        QCOMPARE(cell->titleLabel()->text(), title);
        const QString message = info.value(QStringLiteral("applyMessage")).toString();
        QCOMPARE(cell->contentLabel()->text(), message);
        // Every row gets a header image, cached profile or not.
        QVERIFY(!cell->headerImageView()->pixmap().isNull());

        const int w = cell->width();
        const int h = cell->height();
        QCOMPARE(w, env->window().width());
        QCOMPARE(screen->tableView()->rowHeight(0), h);
        // Both buttons are 50×30 and centred vertically: accept ends 10 px from the right edge and
        // refuse sits 10 px left of it.
        QCOMPARE(cell->addButton()->geometry(), QRect(w - 60, (h - 30) / 2, 50, 30));
        QCOMPARE(cell->refuseButton()->geometry(), QRect(w - 120, (h - 30) / 2, 50, 30));
        QCOMPARE(cell->bottomLineView()->geometry(), QRect(0, h - 1, w, 1));
        // A request with no message keeps the minimum height of 60. The title fills the text
        // column at 40 px high and the content label gets an empty rectangle.
        if (message.isEmpty()) {
            QCOMPARE(h, 60);
            QCOMPARE(cell->titleLabel()->geometry(), QRect(60, 10, w - 180, h - 20));
            QCOMPARE(cell->contentLabel()->geometry(), QRect());
            return;
        }
        QCOMPARE(cell->titleLabel()->geometry(), QRect(60, 10, w - 180, 20));
        QCOMPARE(cell->contentLabel()->geometry(), QRect(60, 30, w - 180, h - 40));
        // The row fits the whole message, wrapped between any two characters.
        const QFontMetrics metrics(cell->contentLabel()->font());
        // Measured at the text column's width w − 180 with wrapping anywhere, the same rule the
        // row uses.
        const int textHeight = metrics.boundingRect(QRect(0, 0, w - 180, 10000), Qt::TextWrapAnywhere, message).height();
        // For example, a 54 px message gives a 94 px row with a 54 px content label, while a 17 px
        // one leaves the row at 60.
        QCOMPARE(h, textHeight > 20 ? textHeight + 40 : 60);
        QCOMPARE(textHeight >= 2 * metrics.height(), severalLines);
    }

    void newestFirstAndOneRedrawPerBurst()
    {
        // Counts insertions into the model across the burst of three requests.
        QSignalSpy inserted(screen->model(), &QAbstractItemModel::rowsInserted);
        for (const char *from : {"13800000011", "13800000012", "13800000013"})
            screen->addNewApply(incomingRequest(QLatin1String(from), QStringLiteral("你好")));
        // The data source holds all three before any settle; the view catches up later.
        QCOMPARE(screen->dataSource().size(), 3);
        MessagingFixture::settle();
        // The three additions reach the model in a single insertion.
        QCOMPARE(inserted.size(), 1);
        // Newest first while they arrive.
        QCOMPARE(titles(), (QStringList{"13800000013", "13800000012", "13800000011"}));

        screen->clear();
        MessagingFixture::settle();
        QCOMPARE(screen->model()->rowCount(), 0);
        // Log-out empties the screen only; the next sign-in lists the stored requests again.
        screen->loadDataSourceFromLocalDB();
        MessagingFixture::settle();
        QCOMPARE(titles(), (QStringList{"13800000011", "13800000012", "13800000013"}));
    }

    void waitingBlocksTheScreen()
    {
        arrive(QStringLiteral("friend"));
        BarButtonItem *back = screen->navigationItem()->leftBarButtonItem();
        // The answer waits until the taps below are made.
        server->holdAnswers(QStringLiteral("answerBuddyRequest"), true);
        QVERIFY(UiProbe::tapButtonIn(cellAt(0), Localization::text("accept")));

        QVERIFY(!back->isEnabled());
        UiProbe::tapBarItem(back);
        // The disabled back item doesn't pop the screen.
        QCOMPARE(navigation->topViewController(), screen.data());
        // The HUD takes the tap.
        UiProbe::tapCovered(cellAt(0)->refuseButton());

        server->holdAnswers(QStringLiteral("answerBuddyRequest"), false);
        MessagingFixture::settle();
        QVERIFY(back->isEnabled());
        const QList<QJsonObject> answers = server->peer(kRequester).envelopes(QStringLiteral("buddyAnswer"));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().value(QStringLiteral("accepted")).toBool(), true);
        QCOMPARE(screen->model()->rowCount(), 0);
    }

    void answerAfterTheScreenClosed_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("closed") << false;
        QTest::newRow("opened again before the answer") << true;
    }

    void answerAfterTheScreenClosed()
    {
        QFETCH(bool, reopened);
        // The controller may be deleted below, so the model tester is dropped before that.
        tester.reset();
        arrive(QStringLiteral("friend"));
        QVERIFY(UiProbe::tapButtonIn(cellAt(0), Localization::text("accept")));
        // The screen closes while the accept request is still outstanding.
        navigation->popToRootViewControllerAnimated(false);
        if (reopened) {
            QCOMPARE(ApplyViewController::shareController(), screen.data());
            navigation->pushViewController(ApplyViewController::shareController(), false);
        }

        MessagingFixture::settle();
        // Runs deferred deletions, so a controller released with deleteLater is gone before
        // screen.isNull() is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The answer still completes after the screen is gone: the manager's list and the store
        // are emptied and the sender gets its envelope.
        QVERIFY(InvitationManager::sharedInstance()->dataSource().isEmpty());
        QCOMPARE(stored(), 0);
        QCOMPARE(server->peer(kRequester).envelopes(QStringLiteral("buddyAnswer")).size(), 1);
        QCOMPARE(screen.isNull(), !reopened);
        if (reopened) {
            QCOMPARE(navigation->topViewController(), screen.data());
            QCOMPARE(screen->model()->rowCount(), 0);
        }
    }

    void backRecountsTheBadge()
    {
        arrive(QStringLiteral("friend"));
        QList<qsizetype> counts;
        // A local receiver for the notification; the lambda records the shared controller's
        // request count each time the notification is posted.
        QObject observer;
        NotificationCenter::defaultCenter()->addObserver(
            &observer, QStringLiteral("setupUntreatedApplyCount"),
            [&counts](const Notification &) { counts.append(ApplyViewController::shareController()->dataSource().size()); });

        QVERIFY(UiProbe::tapButtonIn(cellAt(0), Localization::text("accept")));
        MessagingFixture::settle();
        QCOMPARE(screen->model()->rowCount(), 0);
        // Answering alone doesn't post the recount.
        QVERIFY(counts.isEmpty());

        UiProbe::tapBarItem(screen->navigationItem()->leftBarButtonItem());
        // Tapping back posts it once, with the now-empty count, and pops to the root.
        QCOMPARE(counts, QList<qsizetype>{0});
        QCOMPARE(navigation->viewControllers().size(), 1);
    }
};

QTEST_MAIN(TestApplyScreen)
#include "tst_contacts_applyscreen.moc"
