/*
 * Tests the agreement screen on a real web view served by the fake app server. It covers the route
 * from the registration form, the link rule that refuses every navigation but the page itself, the
 * joining and escaping of paths, the error page after a refused connection, a cancelled load and
 * the back button. A message handler installed for the whole case records each log line. click
 * clears that log, so judged sees only what the link rule logged since. Each test gets a fresh
 * TestEnvironment and a navigation stack whose root is titled as the registration screen.
 */
#include "app/RegisterController.h"
#include "core/AppServer.h"
#include "member/Coop_ApplyAgreementController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

namespace {
constexpr int kLoadMs = WebPageProbe::kLoadMs;

const QByteArray kAgreement =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>用户注册服务协议</title></head><body>"
    "<p>协议正文</p>"
    "<a id=\"json\" href=\"json:%7B%22type%22%3A%22open%22%7D\">json</a>"
    "<a id=\"other\" href=\"other.jsp\">other</a>"
    "</body></html>";

QStringList agreementLog;
QtMessageHandler previousLogHandler = nullptr;

// Every line is also passed on to the handler that was installed before, which initTestCase saves
// before installing this one.
void recordAgreementLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    agreementLog.append(message);
    previousLogHandler(type, context, message);
}
} // namespace

// The agreement page on a real web engine, served by the fake app server: what loads, what is
// refused, and what a member sees when the load fails or is cancelled.
class TestAgreementPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    // A QPointer, so backButtonLeaves can see the page deleted after it is popped.
    QPointer<Coop_ApplyAgreementController> page;

    void open(const QString &title, const QString &path)
    {
        // The title and the relative path are set before the push, and the page is then pushed
        // without animation.
        page = new Coop_ApplyAgreementController;
        page->setWebViewTitle(title);
        page->setWebViewURL(path);
        navigation->pushViewController(page, false);
    }

    bool waitingShown() const { return !UiProbe::waitingHints(page->view()).isEmpty(); }

    QVariant evaluate(const QString &script) { return WebPageProbe::evaluate(page, script); }

    // Clicks a link of the page and waits until the navigation it starts has ended, with only
    // what the link rule judged since in the log.
    WebView::LoadStatus click(const QString &id, const QUrl &link)
    {
        agreementLog.clear();
        return WebPageProbe::click(page, id, link);
    }

    // The link rule logs every URL it judges.
    static bool judged(const QUrl &link)
    {
        // The match uses the fully encoded form. For example, the json link is expected as
        // %7B...%7D, exactly as the page writes it.
        return agreementLog.contains(QStringLiteral("===========str:") + link.toString(QUrl::FullyEncoded));
    }

private Q_SLOTS:
    void initTestCase() { previousLogHandler = qInstallMessageHandler(recordAgreementLog); }
    void cleanupTestCase() { qInstallMessageHandler(previousLogHandler); }

    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // The root's title is the one backButtonLeaves expects to see again after the back tap.
        navigation = env->navigation(QStringLiteral("注册"));
    }

    void cleanup()
    {
        env.reset();
    }

    void registrationOpensTheUserAgreement()
    {
        env->server().reply(QStringLiteral("fwxy/user.jsp"), kAgreement, 200, 0, "text/html; charset=utf-8");
        auto *form = new RegisterController;
        navigation->pushViewController(form, false);
        UiProbe::tap(form->service());

        // Tapping the service link has already pushed the agreement page, so it is read straight
        // from the stack top.
        page = qobject_cast<Coop_ApplyAgreementController *>(navigation->topViewController());
        QVERIFY(page);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("用户注册服务协议"));
        QCOMPARE(page->webViewURL(), env->server().baseUrl() + QStringLiteral("fwxy/user.jsp"));
        // The waiting hint shows as soon as the page opens, and the next check waits for it to go
        // once the load ends.
        QVERIFY(waitingShown());
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(), kLoadMs);
        QCOMPARE(WebPageProbe::title(page), QStringLiteral("用户注册服务协议"));
        QCOMPARE(env->server().lastRequest(QStringLiteral("fwxy/user.jsp")).method, QStringLiteral("GET"));
        // Text selection is switched off once the page is in.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.documentElement.style.webkitUserSelect")).toString(),
                                  QStringLiteral("none"), kLoadMs);
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("agreement-user"));
    }

    void onlyThePageItselfLoads()
    {
        env->server().reply(QStringLiteral("fwxy/user.jsp"), kAgreement, 200, 0, "text/html; charset=utf-8");
        env->server().reply(QStringLiteral("fwxy/other.jsp"), "<html><title>其他</title></html>", 200, 0, "text/html");
        open(QStringLiteral("用户注册服务协议"), QStringLiteral("fwxy/user.jsp"));
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(), kLoadMs);
        const QUrl agreement = WebPageProbe::url(page);

        // Refused unread: the agreement stays.
        const QUrl json(QStringLiteral("json:%7B%22type%22%3A%22open%22%7D"));
        // Both links end as Stopped: neither the json scheme nor another page on the same server
        // gets through. The empty request list below confirms the other page was never fetched.
        QCOMPARE(click(QStringLiteral("json"), json), WebView::LoadStatus::Stopped);
        QVERIFY(judged(json));
        const QUrl other = AppServer::urlForPath(QStringLiteral("fwxy/other.jsp"));
        QCOMPARE(click(QStringLiteral("other"), other), WebView::LoadStatus::Stopped);
        QVERIFY(judged(other));
        QCOMPARE(WebPageProbe::url(page), agreement);
        QCOMPARE(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("用户注册服务协议"));
        QVERIFY(env->server().requests(QStringLiteral("fwxy/other.jsp")).isEmpty());
        QVERIFY(!waitingShown());

        // A local file other than the app's own error page is refused.
        QFile local(env->root() + QStringLiteral("/local.html"));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("<html><head><title>本地页面</title></head></html>");
        local.close();
        const QUrl file = QUrl::fromLocalFile(local.fileName());
        // A direct load starts no link click to wait on, so the test waits for the rule's log line
        // instead.
        page->webView()->load(file);
        QTRY_VERIFY_WITH_TIMEOUT(judged(file), kLoadMs);
        QCOMPARE(WebPageProbe::url(page), agreement);
        QCOMPARE(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("用户注册服务协议"));
    }

    void chinesePathIsJoinedThenEscaped()
    {
        env->server().reply(QStringLiteral("fwxy/牌馆 协议.jsp"), kAgreement, 200, 0, "text/html; charset=utf-8");
        open(QStringLiteral("牌馆入驻服务协议"), QStringLiteral("fwxy/牌馆 协议.jsp"));
        // The title's path is joined to the base URL before percent-encoding, so the space becomes
        // %20 and each Chinese character becomes its UTF-8 escapes.
        QCOMPARE(page->webViewURL(), env->server().baseUrl() + QStringLiteral("fwxy/%E7%89%8C%E9%A6%86%20%E5%8D%8F%E8%AE%AE.jsp"));
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(), kLoadMs);
        // The web title comes from the served page, while the navigation bar keeps the title given
        // to open.
        QCOMPARE(WebPageProbe::title(page), QStringLiteral("用户注册服务协议"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("牌馆入驻服务协议"));
    }

    void failedLoadShowsTheErrorPage()
    {
        // The test fails at once if no refusing port could be had.
        const RefusingPort closed;
        QVERIFY(closed.port());
        // Pointing the app server host at the refusing port makes the agreement load fail.
        BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(closed.port()));

        open(QStringLiteral("用户注册服务协议"), QStringLiteral("fwxy/user.jsp"));
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::url(page), Coop_ApplyAgreementController::errorPageURL(), kLoadMs);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(page), QStringLiteral("加载失败"), kLoadMs);
        QVERIFY(!waitingShown());
    }

    void cancelledLoadKeepsThePage()
    {
        env->server().reply(QStringLiteral("fwxy/user.jsp"), kAgreement, 200, 3000, "text/html; charset=utf-8");
        open(QStringLiteral("用户注册服务协议"), QStringLiteral("fwxy/user.jsp"));
        // Stop is called only once the server holds the request, so the load is cancelled
        // part-way. A cancelled load must clear the waiting hint without showing the error page.
        QVERIFY(env->server().waitForRequests(1, kLoadMs));
        page->webView()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(), kLoadMs);
        QVERIFY(WebPageProbe::url(page) != Coop_ApplyAgreementController::errorPageURL());
    }

    void backButtonLeaves()
    {
        env->server().reply(QStringLiteral("fwxy/user.jsp"), kAgreement, 200, 0, "text/html; charset=utf-8");
        open(QStringLiteral("用户注册服务协议"), QStringLiteral("fwxy/user.jsp"));
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(), kLoadMs);
        // The first QToolButton under the navigation bar is taken as the back button.
        UiProbe::tap(navigation->navigationBar()->findChild<QToolButton *>());
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("注册"));
        // The popped page goes through a deferred delete, which is delivered here so the QPointer
        // can be checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());
    }
};

QTEST_MAIN(TestAgreementPage)

#include "tst_agreementpage.moc"
