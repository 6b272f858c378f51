/*
 * Checks that no personal data from the sample answers reaches the log. init installs capture as
 * the message handler, which stores each line under a mutex and passes it on to the handler it
 * replaced; cleanup puts that handler back. The single test signs in through the login screen and
 * opens the Mine tab, another member's profile, the address list and an order detail. It then
 * publishes an invitation, with each request answered from sample files, and scans every captured
 * line for each string in kPersonal.
 */
#include "app/LoginController.h"
#include "app/MainController.h"
#include "contacts/UserProfileViewController.h"
#include "home/PY_ReleaseReservationController.h"
#include "member/MyController.h"
#include "orders/AddressListController.h"
#include "orders/Order_MallDetailController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTest>

namespace {
// Guards captured, since messages may be logged from threads other than the test's.
QMutex capturedLock;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

// Keeps every line of every type, then forwards it so the test output still shows it.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&capturedLock);
        captured.append(message);
    }
    previousHandler(type, context, message);
}

// One answer of a sample file that answers by a key of the request.
QByteArray sampleAnswer(const QString &path, const QString &value)
{
    // The sample file holds an answers object keyed by request value; the chosen entry is
    // serialised compactly, or as an empty object when the key is absent.
    const QJsonObject answers = QJsonDocument::fromJson(TestPaths::sampleFile(path)).object().value(QStringLiteral("answers")).toObject();
    return QJsonDocument(answers.value(value).toObject()).toJson(QJsonDocument::Compact);
}

// What the sample's members, addresses and the typed place may never show in the log.
const QStringList kPersonal{
    QStringLiteral("13800000000"), QStringLiteral("13800000001"), QStringLiteral("13800000002"),
    QStringLiteral("13955110022"), QStringLiteral("牌友老张"),    QStringLiteral("牌友小王"),
    QStringLiteral("牌友小李"),    QStringLiteral("1990-01-01"),  QStringLiteral("1990-03-02"),
    QStringLiteral("王建国"),      QStringLiteral("李秀兰"),      QStringLiteral("张三"),
    QStringLiteral("长江西路"),    QStringLiteral("中山路"),      QStringLiteral("文三路"),
    QStringLiteral("梅山路 12 号"),
};
} // namespace

// A sign-in and the screens that carry other people's and the member's own data, against the
// sample's answers, with every log line captured: names, numbers, birthdays and addresses
// stay out of it.
class TestPrivateLog : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

    FakeAppServer &server() { return shell->env().server(); }

    // Pushes without animation and settles, so the screen has loaded before the caller waits on
    // it.
    void push(ViewController *screen)
    {
        shell->navigation()->pushViewController(screen, false);
        shell->settle();
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        shell = std::make_unique<ShellHarness>();
        // The two members the invitation is sent to must exist as peers.
        shell->peer(QStringLiteral("13800000001"));
        shell->peer(QStringLiteral("13800000002"));
        {
            QMutexLocker locker(&capturedLock);
            // Cleared under the lock before the handler is installed, so each test sees only its
            // own lines.
            captured.clear();
        }
        previousHandler = qInstallMessageHandler(capture);
    }

    void cleanup()
    {
        qInstallMessageHandler(previousHandler);
        shell.reset();
    }

    void sampleFlowsLogNoPersonalData()
    {
        // Sign-in through the login screen.
        // The sample member's record, as the sample server's login answers it.
        server().reply(QStringLiteral("shop/member/login.html"),
                       sampleAnswer(QStringLiteral("shop/member/memberByLoginName.ajax.json"), ShellHarness::kMember));
        // The login and the record lookup both answer with the member's entry from the same
        // sample.
        server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                       sampleAnswer(QStringLiteral("shop/member/memberByLoginName.ajax.json"), ShellHarness::kMember));
        server().reply(QStringLiteral("shop/member/getFriend.ajax"), TestPaths::sampleFile(QStringLiteral("shop/member/getFriend.ajax.json")));
        server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                       TestPaths::sampleFile(QStringLiteral("shop/member/memberByLoginNames.ajax.json")));
        shell->launch();
        auto *login = qobject_cast<LoginController *>(shell->top());
        QVERIFY(login);
        login->username()->setText(ShellHarness::kMember);
        login->password()->setText(ShellHarness::kPassword);
        UiProbe::tap(login->loginButton());
        QTRY_VERIFY(shell->main());

        // The member's own record, looked up by the Mine tab.
        UiProbe::tap(ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 3));
        // Waits until the Mine tab has made its lookup, then settles so its answer is shown.
        QTRY_VERIFY(!server().requests(QStringLiteral("shop/member/memberByLoginName.ajax")).isEmpty());
        shell->settle();

        // Another member's profile.
        server().forget(QStringLiteral("shop/member/memberByLoginName.ajax"));
        server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                       sampleAnswer(QStringLiteral("shop/member/memberByLoginName.ajax.json"), QStringLiteral("13800000001")));
        auto *profile = new UserProfileViewController(QStringLiteral("13800000001"));
        push(profile);
        QTRY_COMPARE(profile->nickname(), QStringLiteral("牌友小王"));

        // The address list.
        const QByteArray book = TestPaths::sampleFile(QStringLiteral("shop/member/address-book.json"));
        server().reply(QStringLiteral("shop/member/MemberAddress.html"),
                       serverAnswer(QJsonDocument::fromJson(book).toVariant()));
        auto *addresses = new AddressListController;
        push(addresses);
        // Waits until all three entries of the sample's address book are in the list before moving
        // on.
        QTRY_COMPARE(addresses->addressArray().size(), 3);

        // A goods order's detail, with its receiver.
        server().reply(QStringLiteral("shop/order/orderDetail.ajax"),
                       sampleAnswer(QStringLiteral("shop/order/orderDetail.ajax.json"), QStringLiteral("3001")));
        auto *order = new Order_MallDetailController;
        order->setOrderId(QStringLiteral("3001"));
        push(order);
        QTRY_VERIFY(order->record().isLoaded());

        // An invitation published to two friends at a typed place.
        server().reply(QStringLiteral("shop/invite/publishInvite.ajax"), serverAnswer(QString()));
        auto *form = new PY_ReleaseReservationController;
        push(form);
        using Form = PY_ReleaseReservationController;
        // Fields are filled directly and the selectors' callbacks are called, so no picker screen
        // is opened.
        form->field(Form::TimeField)->setText(QStringLiteral("2026-12-20 15:00"));
        form->field(Form::PlaceField)->setText(QStringLiteral("梅山路 12 号"));
        form->callBackPlaySearchController({{QStringLiteral("id"), QStringLiteral("p11")}, {QStringLiteral("name"), QStringLiteral("掼蛋")}});
        form->field(Form::TargetField)->setText(QStringLiteral("男女不限"));
        form->field(Form::CountField)->setText(QStringLiteral("3"));
        form->field(Form::PayerField)->setText(QStringLiteral("AA制"));
        form->noteView()->setText(QStringLiteral("带茶"));
        form->callBackCardFriendsSelect({QVariantMap{{QStringLiteral("username"), QStringLiteral("13800000001")}},
                                         QVariantMap{{QStringLiteral("username"), QStringLiteral("13800000002")}}});
        UiProbe::tap(form->publishButton());
        QTRY_COMPARE(server().requests(QStringLiteral("shop/invite/publishInvite.ajax")).size(), 1);
        // Told once the messages before it have been read.
        shell->advance(2000);
        QTRY_VERIFY(UiProbe::noticeShown());
        shell->settle();

        // The earlier handler is put back before the scan, so the check's own failure messages are
        // not added to the list being read.
        qInstallMessageHandler(previousHandler);
        QMutexLocker locker(&capturedLock);
        QVERIFY(!captured.isEmpty());
        // Each line is checked against each personal string; a failure shows the string and the
        // first 300 characters of the line.
        for (const QString &line : std::as_const(captured)) {
            for (const QString &personal : kPersonal)
                QVERIFY2(!line.contains(personal), qPrintable(personal + QStringLiteral(" in: ") + line.left(300)));
        }
    }
};

QTEST_MAIN(TestPrivateLog)
#include "tst_privatelog.moc"
