/*
 * Checks the app's version prompt through a shell harness whose fake server records each request
 * to the checkVersion path and answers it with a set body and status. The installed build comes
 * from the BundleVersion build setting and the ignored one from AppConfig; each case signs in,
 * expects one POST with the app code and type as query items and no body, then looks either for
 * the version alert, found by MainController::kVersionAlertTag, or, when nothing is shown, for the
 * line the app logged. A message handler installed for the whole run collects those lines while
 * still passing them to the handler it replaced.
 */
#include "app/MainController.h"
#include "core/AppConfig.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/ui/AlertView.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/UiProbe.h"

#include <QTest>
#include <QUrlQuery>

namespace {
// Request path of the version service, used to count and read the recorded requests.
const QString kPath = QStringLiteral("checkVersion");

// What the app logged, to see how a check ended when it shows nothing.
QStringList &versionLog()
{
    // A function-local static, so the list exists before the handler first runs; cleared in init
    // and before each repeated check.
    static QStringList lines;
    return lines;
}

// The handler in place before this test's, put back in cleanupTestCase.
QtMessageHandler previousVersionHandler = nullptr;

void recordVersionLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    versionLog().append(message);
    // Forwarding keeps the messages in the usual output whenever a previous handler was returned.
    if (previousVersionHandler)
        previousVersionHandler(type, context, message);
}

// A prefix match over every logged line, so rows such as the error one pass whatever text follows.
bool loggedLineStartingWith(const QString &prefix)
{
    for (const QString &line : versionLog()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

QByteArray answer(const QString &code, const QString &name = QStringLiteral("4.0"),
                  const QString &url = QStringLiteral("http://download.velmora.test/app"))
{
    // The code is inserted as given, so callers pass it quoted for a JSON string or bare for a
    // number: "\"4\"" gives "versionCode":"4", while "4" gives "versionCode":4.
    return QStringLiteral("{\"versionCode\":%1,\"versionName\":\"%2\",\"downUrl\":\"%3\"}").arg(code, name, url).toUtf8();
}
} // namespace

// Each new tab bar asks the version service once; a newer build than both the installed one and
// the one the member chose to ignore is offered in alert 103.
class TestVersionCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

    AlertView *versionAlert() const
    {
        AlertView *alert = UiProbe::alert(shell->window());
        // An alert with any other tag counts as no version alert.
        return alert && alert->tag() == MainController::kVersionAlertTag ? alert : nullptr;
    }

    // A new tab bar (after a sign-out and sign-in) checks again; waits for the answer's outcome.
    void checkAgain()
    {
        versionLog().clear();
        // Counted first, so the wait below sees exactly one new request.
        const qsizetype before = shell->env().server().requests(kPath).size();
        // Going signed out and then signed in builds a new tab bar, which sends its own check.
        shell->postLoginStateChange(false);
        shell->postLoginStateChange(true);
        QTRY_COMPARE(shell->env().server().requests(kPath).size(), before + 1);
        QTRY_VERIFY(versionAlert() || loggedLineStartingWith(QStringLiteral("当前版本已经是最新版本")));
    }

private Q_SLOTS:
    void initTestCase() { previousVersionHandler = qInstallMessageHandler(recordVersionLog); }
    void cleanupTestCase() { qInstallMessageHandler(previousVersionHandler); }

    void init()
    {
        versionLog().clear();
        shell = std::make_unique<ShellHarness>();
        // Installed build for every case; check sets its own per row.
        BuildSettings::setValue(QStringLiteral("BundleVersion"), QStringLiteral("3"));
    }

    void cleanup() { shell.reset(); }

    void check_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("ignored");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome"); // the alert's message, or the start of the logged line

        const QString latest = QStringLiteral("当前版本已经是最新版本");
        const QString offer = QStringLiteral("最新版本：4.0");
        // An empty code, an equal one and an older one count as up to date; 4 over installed 3 is
        // offered whether quoted or bare.
        QTest::newRow("no version code") << "3" << "" << answer(QStringLiteral("\"\"")) << 200 << latest;
        QTest::newRow("equal") << "3" << "" << answer(QStringLiteral("\"3\"")) << 200 << latest;
        QTest::newRow("newer") << "3" << "" << answer(QStringLiteral("\"4\"")) << 200 << offer;
        QTest::newRow("newer, as a number") << "3" << "" << answer(QStringLiteral("4")) << 200 << offer;
        QTest::newRow("older") << "3" << "" << answer(QStringLiteral("\"2\"")) << 200 << latest;
        // A code equal to the ignored one is not offered, while 5 above ignored 4 is, with its own
        // version name in the message.
        QTest::newRow("ignored") << "3" << "4" << answer(QStringLiteral("4")) << 200 << latest;
        QTest::newRow("above the ignored") << "3" << "4" << answer(QStringLiteral("5"), QStringLiteral("5.0")) << 200
                                           << QStringLiteral("最新版本：5.0");
        // Versions compare part by part rather than as decimals: 1.2.3 is above 1.2, and 1.10
        // above 1.9.
        QTest::newRow("a third part counts") << "1.2" << "" << answer(QStringLiteral("\"1.2.3\"")) << 200 << offer;
        QTest::newRow("1.10 after 1.9") << "1.9" << "" << answer(QStringLiteral("\"1.10\"")) << 200 << offer;
        // A body that is not JSON, or a 500, ends in the logged error line; JSON that is empty or
        // not an object ends in the other failure line.
        QTest::newRow("unreadable") << "3" << "" << QByteArray("<html/>") << 200 << QStringLiteral("====error:");
        QTest::newRow("empty object") << "3" << "" << QByteArray("{}") << 200 << QStringLiteral("获取版本信息失败");
        QTest::newRow("not an object") << "3" << "" << QByteArray("[4]") << 200 << QStringLiteral("获取版本信息失败");
        QTest::newRow("server error") << "3" << "" << answer(QStringLiteral("4")) << 500 << QStringLiteral("====error:");
    }

    void check()
    {
        QFETCH(QString, installed);
        QFETCH(QString, ignored);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, outcome);

        BuildSettings::setValue(QStringLiteral("BundleVersion"), installed);
        // An empty column leaves the stored ignored version unset.
        if (!ignored.isEmpty())
            AppConfig::saveVersion(ignored);
        shell->env().server().reply(kPath, body, status);
        shell->signIn();
        // A sign-in sends exactly one check.
        QTRY_COMPARE(shell->env().server().requests(kPath).size(), 1);

        const RecordedRequest sent = shell->env().server().lastRequest(kPath);
        QCOMPARE(sent.method, QStringLiteral("POST"));
        // Compared as a list, so the two query items must also come in this order.
        QCOMPARE(sent.query.queryItems(),
                 (QList<QPair<QString, QString>>{{QStringLiteral("entity.appCode"), QStringLiteral("Velmora")},
                                                 {QStringLiteral("entity.appType"), QStringLiteral("1")}}));
        QVERIFY(sent.body.isEmpty());

        // The expected outcome's prefix chooses which side is checked.
        if (outcome.startsWith(QStringLiteral("最新版本："))) {
            QTRY_VERIFY(versionAlert());
            AlertView *alert = versionAlert();
            QCOMPARE(alert->title(), QStringLiteral("版本检测"));
            QCOMPARE(alert->message(), outcome);
            QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("更新"), QStringLiteral("忽略此版本")}));
            // The first button is the cancel button.
            QCOMPARE(alert->cancelButtonIndex(), 0);
        } else {
            QTRY_VERIFY(loggedLineStartingWith(outcome));
            // A logged outcome must come with no version alert.
            QVERIFY(!versionAlert());
        }
    }

    void alertButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("downUrl");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("offeredAgain");

        const QString download = QStringLiteral("http://download.velmora.test/app");
        // Only 更新 opens anything, and only an http or https address with a host; other schemes and
        // a host-less http open nothing.
        QTest::newRow("取消") << "取消" << download << QList<QUrl>() << "" << true;
        QTest::newRow("更新") << "更新" << download << QList<QUrl>{QUrl(download)} << "" << true;
        QTest::newRow("更新, not an address") << "更新" << "不是网址" << QList<QUrl>() << "" << true;
        QTest::newRow("更新, https") << "更新" << "https://download.velmora.test/app" << QList<QUrl>{QUrl(QStringLiteral("https://download.velmora.test/app"))}
                                   << "" << true;
        QTest::newRow("更新, a local file") << "更新" << "file:///etc/passwd" << QList<QUrl>() << "" << true;
        QTest::newRow("更新, javascript") << "更新" << "javascript:alert(1)" << QList<QUrl>() << "" << true;
        QTest::newRow("更新, data") << "更新" << "data:text/html,x" << QList<QUrl>() << "" << true;
        QTest::newRow("更新, another scheme") << "更新" << "smb://share/app" << QList<QUrl>() << "" << true;
        QTest::newRow("更新, http without a host") << "更新" << "http:app" << QList<QUrl>() << "" << true;
        // Ignoring stores the offered code and is the only button after which the same version is
        // not offered again.
        QTest::newRow("忽略此版本") << "忽略此版本" << download << QList<QUrl>() << "4" << false;
    }

    void alertButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, downUrl);
        QFETCH(QList<QUrl>, opened);
        QFETCH(QString, stored);
        QFETCH(bool, offeredAgain);

        shell->env().server().reply(kPath, answer(QStringLiteral("4"), QStringLiteral("4.0"), downUrl));
        shell->signIn();
        QTRY_VERIFY(versionAlert());
        QVERIFY(UiProbe::tapAlertButton(button, shell->window()));
        // Any of the buttons closes the alert.
        QVERIFY(!versionAlert());
        // openedUrls holds what the app asked to open, to compare with the row's list.
        QCOMPARE(shell->openedUrls, opened);
        QCOMPARE(AppConfig::getVersion(), stored);

        checkAgain();
        QCOMPARE(versionAlert() != nullptr, offeredAgain);
        if (!offeredAgain) {
            // Only a higher version than the ignored one comes back.
            shell->env().server().clear();
            // 5 is above the ignored 4, so this answer must bring the alert back with its own
            // version name.
            shell->env().server().reply(kPath, answer(QStringLiteral("5"), QStringLiteral("5.0"), downUrl));
            checkAgain();
            QVERIFY(versionAlert());
            QCOMPARE(versionAlert()->message(), QStringLiteral("最新版本：5.0"));
        }
    }
};

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
