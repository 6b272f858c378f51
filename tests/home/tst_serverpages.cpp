/*
 * Tests the frame shared by app-server pages. ServerPageURL builds page URLs in JSON, query and
 * path forms. WebPageBridge::decide picks, per Rule, whether a navigation loads, becomes a
 * message, dials or is refused, and the bridge decoders turn json: links into maps or lists. Each
 * test function and data row gets a fresh TestEnvironment in init, which cleanup drops again, so
 * server replies, pushed screens and stored settings do not carry over. The later tests push real
 * controllers, serve canned HTML from the loopback server and click links through WebPageProbe,
 * then compare what the engine loaded, what the server received and which messages the page
 * recorded.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/ServerPageController.h"
#include "core/ServerPageURL.h"
#include "core/WebPageBridge.h"
#include "home/CommentListController.h"
#include "home/WebsiteController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QUrlQuery>

#include <functional>

namespace {
using Build = std::function<QString()>;
using Rule = WebPageBridge::Rule;
using Decision = WebPageBridge::Decision;

// A server page that keeps every message it is sent.
class RecordingPage : public ServerPageController {
public:
    // Rule::Messages makes json: links reach handleBridgeMessage instead of loading, as the
    // linkFilter rows show. The URL is only stored here; nothing loads until viewDidLoad runs on
    // push.
    explicit RecordingPage(const QString &url)
        : ServerPageController(Rule::Messages)
        , m_url(url)
    {
    }

    // Raw message URLs in arrival order, duplicates kept; tests count them to prove that
    // non-message clicks add nothing.
    QStringList messages;
    // Stores the URL undecoded; the tests decode it afterwards with WebPageBridge::messageObject.
    void handleBridgeMessage(const QString &url) override { messages.append(url); }
    // As a tab change does: another page of the same screen.
    void switchTo(const QString &url) { loadPage(url, true); }

protected:
    // Runs during pushViewController, which is why the test can read webViewURL right after the
    // push. It passes the same second argument to loadPage as switchTo does, so a tab change loads
    // the way the first load does.
    void viewDidLoad() override
    {
        setUpPage(QStringLiteral("牌馆列表"), true);
        loadPage(m_url, true);
    }

private:
    // The first page to load, kept until viewDidLoad.
    QString m_url;
};

// Three links, one per decision: the json: link becomes a message, brandMessage.html is another
// server page, and index.html with a different v is the own path with other parameters. Under
// Rule::Messages the last two are refused. The utf-8 meta lets the title compare exactly.
const QByteArray kListPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>牌馆列表</title></head><body>"
                             "<a id=\"json\" href=\"json:%7B%22id%22%3A%2212%22%7D\">十二号</a>"
                             "<a id=\"other\" href=\"brandMessage.html?brandId=12\">详情</a>"
                             "<a id=\"same\" href=\"index.html?v=%7B%7D\">同页其他参数</a>"
                             "</body></html>";

// True while the screen's view holds any waiting hint; tests poll it to tell when a load has
// finished.
bool waitingShown(ViewController *screen)
{
    return !UiProbe::waitingHints(screen->view()).isEmpty();
}

// The URLs a page's web view showed: at each time it came into sight and at each step of a load
// that found it in sight.
class ShownPages : public QObject {
public:
    // Connects loadingChanged at once so the first load's steps are sampled. Show events can only
    // be watched once the web view exists, so that hook waits for watch().
    explicit ShownPages(ServerPageController *page)
        : m_page(page)
    {
        // The lambda is tied to this object, so it stops firing once the ShownPages goes out of
        // scope.
        connect(page, &ServerPageController::loadingChanged, this, [this] { noteIfShown(); });
    }
    // Precondition: webView() is non-null. The test waits for it before calling this.
    void watch() { m_page->webView()->widget()->installEventFilter(this); }
    // Sampled URLs in order, with repeats kept; the tests clear it between phases.
    QList<QUrl> urls;

protected:
    // Samples only Show events and passes every event on unchanged, so the filter never swallows
    // one.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The Show event arrives as the widget becomes visible, so noteIfShown's visibility check
        // sees it shown.
        if (event->type() == QEvent::Show)
            noteIfShown();
        return QObject::eventFilter(watched, event);
    }

private:
    // Checks webView() for null because loadingChanged can fire before the web view is created. It
    // records only while the widget is visible, so a load behind a hidden view leaves no trace.
    void noteIfShown()
    {
        if (m_page->webView() && m_page->webView()->widget()->isVisible())
            urls.append(m_page->webView()->url());
    }
    // Not owned. The page stays on the navigation stack until cleanup, which runs after this local
    // object has been destroyed.
    ServerPageController *m_page;
};
} // namespace

// The frame of every app-server page: how page URLs are built, which links a page may follow,
// how its messages are read, and the frame on a real web engine with a loopback server.
class TestServerPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Belongs to env and is reset with it in each init.
    NavigationController *navigation = nullptr;

    // The value the BASE marker in urlBuilder's expected strings is replaced with.
    QString base() const { return env->server().baseUrl(); }

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so each row starts with a
    // new server and settings.
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // The navigation stack for the tab the environment knows by this label; every test pushes
        // its screen here.
        navigation = env->navigation(QStringLiteral("首页"));
    }

    void cleanup()
    {
        // Destroys the environment, and with it the server and the pushed screens, before the next
        // row starts.
        env.reset();
    }

    // Each row holds a lambda rather than a finished URL, because the data function runs before
    // init. Side effects such as saving a city or changing a build setting must happen inside the
    // row's own fresh environment.
    void urlBuilder_data()
    {
        // Build returns the URL that urlBuilder compares after the marker replacement.
        QTest::addColumn<Build>("build");
        // "BASE" stands for ServerBaseURL.
        QTest::addColumn<QString>("expected");

        // The JSON form writes the map as indented JSON with line breaks and percent-encodes all
        // of it into v. QVariantMap sorts its keys, so areName comes before flag.
        QTest::newRow("json: Chinese text and line breaks") << Build([] {
            return ServerPageURL::jsonForm(QStringLiteral("shop/brand/index.html"),
                                           {{QStringLiteral("areName"), QStringLiteral("杭州")}, {QStringLiteral("flag"), QStringLiteral("0")}});
        }) << QStringLiteral("BASEshop/brand/index.html?v=%7B%0A%20%20%20%20%22areName%22%3A%20%22%E6%9D%AD%E5%B7%9E%22%2C%0A"
                             "%20%20%20%20%22flag%22%3A%20%220%22%0A%7D%0A");
        // With no city stored in the fresh environment, addCity leaves the map as it was, so only
        // flag appears.
        QTest::newRow("json: no city stored, no areName") << Build([] {
            QVariantMap parameters{{QStringLiteral("flag"), QStringLiteral("1")}};
            ServerPageURL::addCity(parameters);
            return ServerPageURL::jsonForm(QStringLiteral("shop/brand/index.html"), parameters);
        }) << QStringLiteral("BASEshop/brand/index.html?v=%7B%0A%20%20%20%20%22flag%22%3A%20%221%22%0A%7D%0A");
        QTest::newRow("json: the stored city") << Build([] {
            // Saving a city first makes addCity insert it under areName.
            AppConfig::saveCurrentCity(QStringLiteral("杭州"));
            QVariantMap parameters;
            ServerPageURL::addCity(parameters);
            return ServerPageURL::jsonForm(QStringLiteral("p.html"), parameters);
        }) << QStringLiteral("BASEp.html?v=%7B%0A%20%20%20%20%22areName%22%3A%20%22%E6%9D%AD%E5%B7%9E%22%0A%7D%0A");
        // &, # and + are escaped inside v, so they neither split the query, start a fragment nor
        // turn into a space.
        QTest::newRow("json: & # + in a value stay in it") << Build([] {
            return ServerPageURL::jsonForm(QStringLiteral("p.html"), {{QStringLiteral("name"), QStringLiteral("A&B #1+2")}});
        }) << QStringLiteral("BASEp.html?v=%7B%0A%20%20%20%20%22name%22%3A%20%22A%26B%20%231%2B2%22%0A%7D%0A");
        // The query form writes plain name=value pairs after the path.
        QTest::newRow("query") << Build([] {
            return ServerPageURL::queryForm(QStringLiteral("shop/brand/brandMessage.html"), {{QStringLiteral("brandId"), QStringLiteral("12")}});
        }) << QStringLiteral("BASEshop/brand/brandMessage.html?brandId=12");
        // & and = inside a value are escaped, so id stays a single item and memberId appears once,
        // with the value 3.
        QTest::newRow("query: a value cannot add parameters") << Build([] {
            return ServerPageURL::queryForm(QStringLiteral("shop/activity/details.html"),
                                            {{QStringLiteral("id"), QStringLiteral("7&memberId=1")}, {QStringLiteral("memberId"), QStringLiteral("3")}});
        }) << QStringLiteral("BASEshop/activity/details.html?id=7%26memberId%3D1&memberId=3");
        // The path form keeps a query already written into the path, in its order.
        QTest::newRow("path: its query kept") << Build([] {
            return ServerPageURL::pathForm(QStringLiteral("shop/comment/index.html?type=1&mainId=5"));
        }) << QStringLiteral("BASEshop/comment/index.html?type=1&mainId=5");
        // Non-ASCII characters and spaces are percent-encoded in both the path and the query.
        QTest::newRow("path: Chinese and spaces") << Build([] {
            return ServerPageURL::pathForm(QStringLiteral("fwxy/牌馆 协议.jsp?t=a b"));
        }) << QStringLiteral("BASEfwxy/%E7%89%8C%E9%A6%86%20%E5%8D%8F%E8%AE%AE.jsp?t=a%20b");
        // An existing %XX escape is left as it is, while a lone % without two hex digits becomes
        // %25.
        QTest::newRow("path: escapes already there stay") << Build([] {
            return ServerPageURL::pathForm(QStringLiteral("shop/comment/index.html?mainId=%E4%B8%AD&x=100%"));
        }) << QStringLiteral("BASEshop/comment/index.html?mainId=%E4%B8%AD&x=100%25");
        QTest::newRow("site root") << Build([] { return ServerPageURL::siteRoot(); })
                                   << QStringLiteral("BASE").replace(QStringLiteral("BASE"), QStringLiteral("ROOT"));
        QTest::newRow("as the engine writes it") << Build([] {
            // A host in capitals with the default port is expected back lowercased and without
            // :80, the form the engine reports.
            BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("Cards.Example:80"));
            return ServerPageURL::pathForm(QStringLiteral("a.html"));
        }) << QStringLiteral("http://cards.example/mirvo/a.html");
    }

    void urlBuilder()
    {
        // The lambda is fetched now but only called below, after init has set up the environment.
        QFETCH(Build, build);
        QFETCH(QString, expected);
        // Scheme and host only; this is the value that replaces ROOT.
        const QString root = QStringLiteral("http://") + env->server().host() + QLatin1Char('/');
        // Example: BASEp.html becomes base() followed by p.html. The two replacements cannot
        // interfere, because ROOT does not contain BASE.
        expected.replace(QStringLiteral("BASE"), base()).replace(QStringLiteral("ROOT"), root);
        const QString url = build();
        QCOMPARE(url, expected);
        // What is loaded is what the engine reports back.
        QCOMPARE(ServerPageURL::normalised(QUrl(url, QUrl::StrictMode)), url);
    }

    // Round trip: after decoding v and parsing it as JSON, the map comes back equal, including the
    // newline, quotes, &, #, + and %.
    void jsonFormCarriesTheParametersUnchanged()
    {
        const QVariantMap parameters{{QStringLiteral("areName"), QStringLiteral("杭州\n西湖 \"老街\" & #1 +2 100%")},
                                     {QStringLiteral("flag"), QStringLiteral("0")}};
        const QUrl url(ServerPageURL::jsonForm(QStringLiteral("p.html"), parameters), QUrl::StrictMode);
        // FullyDecoded undoes all the percent-encoding before the JSON is parsed.
        const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        QCOMPARE(AppConfig::dictionaryWithJsonString(v).toMap(), parameters);
    }

    // Each row gives a target URL, a rule and the expected decision. linkFilter checks them
    // against a fixed current page and error page.
    void linkFilter_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<Decision>("decision");

        // Identical to the current page passed in linkFilter; only an exact match counts as the
        // own page.
        const QString page = QStringLiteral("http://h/mirvo/shop/brand/index.html?v=%7B%7D");
        const QString error = QStringLiteral("file:///tmp/caches/error.html");
        // The error page loads under all four rules. Any other file: URL is refused, even one in
        // the same folder.
        QTest::newRow("the error page") << error << Rule::Messages << Decision::Load;
        QTest::newRow("another local file") << QStringLiteral("file:///etc/passwd") << Rule::Messages << Decision::Refuse;
        QTest::newRow("a file beside the error page") << QStringLiteral("file:///tmp/caches/other.html") << Rule::Messages
                                                      << Decision::Refuse;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << Rule::Messages << Decision::Refuse;
        QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>") << Rule::Messages << Decision::Refuse;
        QTest::newRow("own page") << page << Rule::Messages << Decision::Load;
        // A json: link becomes Message only under Rule::Messages. RefuseMessages and
        // LoadAllButMessages refuse it, and LoadAll lets it load.
        QTest::newRow("json") << QStringLiteral("json:%7B%22id%22%3A%2212%22%7D") << Rule::Messages << Decision::Message;
        // Under Messages only the exact current page and the error page load; the same path with a
        // different v is refused.
        QTest::newRow("other page of the server") << QStringLiteral("http://h/mirvo/shop/brand/brandMessage.html?brandId=1")
                                                  << Rule::Messages << Decision::Refuse;
        QTest::newRow("own page, other parameters") << QStringLiteral("http://h/mirvo/shop/brand/index.html?v=%7B%22a%22%7D")
                                                    << Rule::Messages << Decision::Refuse;
        QTest::newRow("other site") << QStringLiteral("https://example.org/") << Rule::Messages << Decision::Refuse;
        // Four characters without the colon do not count as a message and are refused.
        QTest::newRow("shorter than five") << QStringLiteral("json") << Rule::Messages << Decision::Refuse;
        QTest::newRow("refusing: json") << QStringLiteral("json:%7B%7D") << Rule::RefuseMessages << Decision::Refuse;
        QTest::newRow("refusing: own page") << page << Rule::RefuseMessages << Decision::Load;
        QTest::newRow("refusing: the error page") << error << Rule::RefuseMessages << Decision::Load;
        QTest::newRow("refusing: file") << QStringLiteral("file:///tmp/a.html") << Rule::RefuseMessages << Decision::Refuse;
        // LoadAll loads any http or https page, yet refuses file, javascript and data, with the
        // scheme matched case-insensitively.
        QTest::newRow("website: other site") << QStringLiteral("https://example.org/") << Rule::LoadAll << Decision::Load;
        QTest::newRow("website: plain http") << QStringLiteral("http://example.org/") << Rule::LoadAll << Decision::Load;
        QTest::newRow("website: json") << QStringLiteral("json:%7B%7D") << Rule::LoadAll << Decision::Load;
        QTest::newRow("website: the error page") << error << Rule::LoadAll << Decision::Load;
        QTest::newRow("website: file") << QStringLiteral("file:///etc/passwd") << Rule::LoadAll << Decision::Refuse;
        QTest::newRow("website: javascript") << QStringLiteral("javascript:alert(1)") << Rule::LoadAll << Decision::Refuse;
        QTest::newRow("website: data") << QStringLiteral("DATA:text/html,x") << Rule::LoadAll << Decision::Refuse;
        // LoadAllButMessages loads other sites and turns tel: into Dial, while json: and mailto:
        // are refused.
        QTest::newRow("nearby: other site") << QStringLiteral("https://example.org/") << Rule::LoadAllButMessages
                                            << Decision::Load;
        QTest::newRow("nearby: json") << QStringLiteral("json:%7B%7D") << Rule::LoadAllButMessages << Decision::Refuse;
        QTest::newRow("nearby: the error page") << error << Rule::LoadAllButMessages << Decision::Load;
        QTest::newRow("nearby: file") << QStringLiteral("file:///etc/passwd") << Rule::LoadAllButMessages << Decision::Refuse;
        QTest::newRow("nearby: tel") << QStringLiteral("tel:0571-87654321") << Rule::LoadAllButMessages << Decision::Dial;
        QTest::newRow("nearby: mailto") << QStringLiteral("mailto:a@b.c") << Rule::LoadAllButMessages << Decision::Refuse;
        // Dial comes only from LoadAllButMessages; under Messages a tel: link is refused.
        QTest::newRow("detail page: tel") << QStringLiteral("tel:0571-87654321") << Rule::Messages << Decision::Refuse;
    }

    void linkFilter()
    {
        QFETCH(QString, url);
        QFETCH(Rule, rule);
        QFETCH(Decision, decision);
        // The current page and error page are the same in every row, so only the url and rule
        // change the decision.
        QCOMPARE(WebPageBridge::decide(url, QStringLiteral("http://h/mirvo/shop/brand/index.html?v=%7B%7D"), rule,
                                       QStringLiteral("file:///tmp/caches/error.html")),
                 decision);
    }

    // The page URLs reach the log with a searched name or a typed address masked.
    void pageUrlInTheLog()
    {
        // The name value must be masked in the logged form. memberId and its value, the base and
        // the path up to the query must stay readable.
        const QString json = ServerPageURL::jsonForm(QStringLiteral("shop/invite/index.html"),
                                                     {{QStringLiteral("name"), QStringLiteral("张三")},
                                                      {QStringLiteral("memberId"), QStringLiteral("7")}});
        const QString logged = ServerPageURL::forLog(json);
        // Checks both the plain text and its percent-escaped form, since the URL carries the name
        // escaped.
        QVERIFY2(!logged.contains(QStringLiteral("张三")) && !logged.contains(QStringLiteral("%E5%BC%A0")), qPrintable(logged));
        QVERIFY2(logged.contains(QStringLiteral("memberId")) && logged.contains(QStringLiteral("7")), qPrintable(logged));
        QVERIFY(logged.startsWith(base() + QStringLiteral("shop/invite/index.html?")));
        const QString query = ServerPageURL::queryForm(QStringLiteral("shop/brand/brandMessage.html"),
                                                       {{QStringLiteral("brandId"), QStringLiteral("12")}});
        // The query form's brandId value stays visible in the log.
        QVERIFY2(ServerPageURL::forLog(query).contains(QStringLiteral("12")), qPrintable(ServerPageURL::forLog(query)));
        // A URL with no query passes through forLog unchanged.
        QCOMPARE(ServerPageURL::forLog(base()), base());
    }

    void nothingLoadsBeforeThePageIsKnown()
    {
        // With the current page and error page both empty, nothing loads, not even an empty URL
        // that would otherwise match both.
        QCOMPARE(WebPageBridge::decide(QString(), QString(), Rule::Messages, QString()), Decision::Refuse);
        QCOMPARE(WebPageBridge::decide(QStringLiteral("file:///x"), QString(), Rule::Messages, QString()), Decision::Refuse);
    }

    // A message URL decodes into either an object or an array. The decoder for the other shape
    // returns empty, and so do both for malformed JSON, an empty payload or a non-json: URL.
    void bridgeDecoding_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("object");
        QTest::addColumn<QVariantList>("array");

        QTest::newRow("object") << QStringLiteral("json:%7B%22id%22%3A%2212%22%7D")
                                << QVariantMap{{QStringLiteral("id"), QStringLiteral("12")}} << QVariantList();
        QTest::newRow("object with Chinese text") << QStringLiteral("json:%7B%22name%22%3A%22%E8%A5%BF%E6%B9%96%22%7D")
                                                  << QVariantMap{{QStringLiteral("name"), QStringLiteral("西湖")}} << QVariantList();
        QTest::newRow("array") << QStringLiteral("json:%5B%2231%22%2C%22%E6%9D%8E%22%5D") << QVariantMap()
                               << QVariantList{QStringLiteral("31"), QStringLiteral("李")};
        QTest::newRow("malformed") << QStringLiteral("json:%7B%22id%22%3A") << QVariantMap() << QVariantList();
        QTest::newRow("empty") << QStringLiteral("json:") << QVariantMap() << QVariantList();
        QTest::newRow("no message") << QStringLiteral("http://h/a.html") << QVariantMap() << QVariantList();
    }

    // Both decoders run on every row, so each row also checks that the unused decoder returns
    // empty.
    void bridgeDecoding()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, object);
        QFETCH(QVariantList, array);
        QCOMPARE(WebPageBridge::messageObject(url), object);
        QCOMPARE(WebPageBridge::messageArray(url), array);
    }

    // One real engine: the escaped JSON page loads, a "json:" click reaches the screen and
    // loads nothing, and every other link stays where it is.
    void messageLinkReachesTheScreenAndLoadsNothing()
    {
        // The fourth reply argument is 0 here. aQuickSwitchCancelsQuietly passes 3000 to keep its
        // first page pending during the switch.
        env->server().reply(QStringLiteral("shop/brand/index.html"), kListPage, 200, 0, "text/html; charset=utf-8");
        // The newline in areName checks that the server receives the value intact.
        const QString url = ServerPageURL::jsonForm(QStringLiteral("shop/brand/index.html"),
                                                    {{QStringLiteral("areName"), QStringLiteral("杭州\n西湖")}, {QStringLiteral("flag"), QStringLiteral("0")}});
        auto *page = new RecordingPage(url);
        navigation->pushViewController(page, false);
        // Set during the push, because viewDidLoad runs within pushViewController.
        QCOMPARE(page->webViewURL(), url);
        // The waiting hint is up as soon as the load starts and is gone once it ends, within
        // kLoadMs.
        QVERIFY(waitingShown(page));
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(page), WebPageProbe::kLoadMs);
        // The title from kListPage proves that the engine rendered the served body.
        QCOMPARE(WebPageProbe::title(page), QStringLiteral("牌馆列表"));
        // Kept so that after the refused clicks the test can confirm the page has not moved.
        const QUrl loaded = WebPageProbe::url(page);
        // On the server side, v decodes back to the original areName, newline included.
        const RecordedRequest first = env->server().lastRequest(QStringLiteral("shop/brand/index.html"));
        QCOMPARE(AppConfig::dictionaryWithJsonString(first.query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded)).toMap()
                     .value(QStringLiteral("areName")),
                 QVariant(QStringLiteral("杭州\n西湖")));

        ServerPageController *web = page;
        // Stopped means the engine did not navigate; the message goes to the page instead.
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("json"), QUrl(QStringLiteral("json:%7B%22id%22%3A%2212%22%7D"))),
                 WebView::LoadStatus::Stopped);
        // The message may arrive after click returns, so the count is polled.
        QTRY_COMPARE(page->messages.size(), 1);
        QCOMPARE(WebPageBridge::messageObject(page->messages.first()).value(QStringLiteral("id")), QVariant(QStringLiteral("12")));

        // Another server page under Rule::Messages: refused, and the server never sees a request
        // for it.
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("other"), AppServer::urlForPath(QStringLiteral("shop/brand/brandMessage.html?brandId=12"))),
                 WebView::LoadStatus::Stopped);
        // Same path with different parameters is also refused, so index.html is still requested
        // only once.
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("same"), AppServer::urlForPath(QStringLiteral("shop/brand/index.html?v=%7B%7D"))),
                 WebView::LoadStatus::Stopped);
        // Neither refused click changed the URL, hid the web view, added a message or brought back
        // the waiting hint.
        QCOMPARE(WebPageProbe::url(page), loaded);
        QVERIFY(page->webView()->widget()->isVisible());
        QCOMPARE(env->server().requests(QStringLiteral("shop/brand/index.html")).size(), 1);
        QVERIFY(env->server().requests(QStringLiteral("shop/brand/brandMessage.html")).isEmpty());
        QCOMPARE(page->messages.size(), 1);
        QVERIFY(!waitingShown(page));
    }

    // A server's own error body (its bare English 404 text) is never in sight, not even for a
    // frame: the app's error page takes its place before the web view shows again.
    void aServersErrorBodyIsNeverShown()
    {
        // A 404 whose body is plain server text; the page must switch to the app's error page
        // instead.
        env->server().reply(QStringLiteral("shop/activity/index.html"),
                            "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
                            "<p>The requested URL was not found on this server.</p></body></html>",
                            404, 0, "text/html; charset=utf-8");
        env->server().reply(QStringLiteral("shop/product/index.html"),
                            "<html><head><meta charset=\"utf-8\"><title>商城</title></head></html>", 200, 0,
                            "text/html; charset=utf-8");
        const QString missing = ServerPageURL::jsonForm(QStringLiteral("shop/activity/index.html"), {{QStringLiteral("flag"), QStringLiteral("0")}});
        auto *page = new RecordingPage(missing);
        // Created before the push so that the first load's loadingChanged steps are sampled.
        ShownPages shown(page);
        navigation->pushViewController(page, false);
        // watch() needs the web view, which appears only some time after the push.
        QTRY_VERIFY_WITH_TIMEOUT(page->webView(), WebPageProbe::kLoadMs);
        shown.watch();
        // The 404 ends on the app's error page.
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::url(page), ServerPageController::errorPageURL(), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->widget()->isVisible(), WebPageProbe::kLoadMs);
        // At least one sample exists, and every sample is the error page, so the 404 body was
        // never on screen.
        QVERIFY(!shown.urls.isEmpty());
        for (const QUrl &url : std::as_const(shown.urls))
            QCOMPARE(url, ServerPageController::errorPageURL());

        // The next page that loads shows as before; the failed one again never does.
        shown.urls.clear();
        // A page that loads, followed by the failed one again, checks the view's state after a
        // success. Only the missing URL is forbidden among the new samples.
        const QString found = ServerPageURL::jsonForm(QStringLiteral("shop/product/index.html"), {{QStringLiteral("typeId"), QStringLiteral("2")}});
        page->switchTo(found);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(page), QStringLiteral("商城"), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->widget()->isVisible(), WebPageProbe::kLoadMs);
        page->switchTo(missing);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::url(page), ServerPageController::errorPageURL(), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->widget()->isVisible(), WebPageProbe::kLoadMs);
        for (const QUrl &url : std::as_const(shown.urls))
            QVERIFY2(url != QUrl(missing, QUrl::StrictMode), qPrintable(url.toString()));
    }

    void aQuickSwitchCancelsQuietly()
    {
        // This reply waits 3000 before going out, so the first page is still pending when the
        // switch comes.
        env->server().reply(QStringLiteral("shop/activity/index.html"), kListPage, 200, 3000, "text/html; charset=utf-8");
        env->server().reply(QStringLiteral("shop/product/index.html"),
                            "<html><head><meta charset=\"utf-8\"><title>商城</title></head></html>", 200, 0,
                            "text/html; charset=utf-8");
        auto *page = new RecordingPage(ServerPageURL::jsonForm(QStringLiteral("shop/activity/index.html"), {{QStringLiteral("flag"), QStringLiteral("0")}}));
        navigation->pushViewController(page, false);
        // Ensures that the first request is in flight before switching, so the cancel path is
        // really taken.
        QVERIFY(env->server().waitForRequests(1, WebPageProbe::kLoadMs));
        const QString second = ServerPageURL::jsonForm(QStringLiteral("shop/product/index.html"), {{QStringLiteral("typeId"), QStringLiteral("2")}});
        page->switchTo(second);
        // The second page's title and URL win; the cancelled first load neither replaces it nor
        // leaves a waiting hint.
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(page), QStringLiteral("商城"), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(page), WebPageProbe::kLoadMs);
        QCOMPARE(WebPageProbe::url(page), QUrl(second, QUrl::StrictMode));
    }

    void commentListLoadsItsPathAndNoMessages()
    {
        env->server().reply(QStringLiteral("shop/comment/index.html"),
                            "<html><head><meta charset=\"utf-8\"><title>评论</title></head><body>"
                            "<a id=\"json\" href=\"json:%7B%22id%22%3A%2211%22%7D\">选</a></body></html>",
                            200, 0, "text/html; charset=utf-8");
        auto *comments = new CommentListController;
        // The comment URL is a path with its own query, loaded under the server base as the path
        // form writes it.
        comments->setCommentUrl(QStringLiteral("shop/comment/index.html?type=1&mainId=5"));
        navigation->pushViewController(comments, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("评论详情"));
        QCOMPARE(comments->webViewURL(), base() + QStringLiteral("shop/comment/index.html?type=1&mainId=5"));
        // Unlike RecordingPage, this screen shows no waiting hint while it loads.
        QVERIFY(!waitingShown(comments));
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(comments), QStringLiteral("评论"), WebPageProbe::kLoadMs);
        const RecordedRequest request = env->server().lastRequest(QStringLiteral("shop/comment/index.html"));
        // The server receives both query items as they were given.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("type")), QStringLiteral("1"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("mainId")), QStringLiteral("5"));

        const QUrl loaded = WebPageProbe::url(comments);
        // The json: click loads nothing, and since this screen has no message handler, nothing is
        // pushed either.
        QCOMPARE(WebPageProbe::click(comments, QStringLiteral("json"),
                                     QUrl(QStringLiteral("json:%7B%22id%22%3A%2211%22%7D"))),
                 WebView::LoadStatus::Stopped);
        QCOMPARE(WebPageProbe::url(comments), loaded);
        QCOMPARE(navigation->topViewController(), comments);
    }

    void websiteGoesAnywhere()
    {
        // A second loopback server on its own port, so the link leads to a different origin.
        FakeAppServer elsewhere;
        elsewhere.reply(QStringLiteral("news.html"), "<html><head><title>别处</title></head></html>", 200, 0, "text/html; charset=utf-8");
        const QString away = QStringLiteral("http://localhost:%1/news.html").arg(elsewhere.port());
        // An empty path serves the site root, which WebsiteController opens.
        env->server().reply(QString(),
                            "<html><head><meta charset=\"utf-8\"><title>Velmora官网</title></head><body>"
                            "<a id=\"away\" href=\"" + away.toUtf8() + "\">别处</a></body></html>",
                            200, 0, "text/html; charset=utf-8");
        auto *site = new WebsiteController;
        navigation->pushViewController(site, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("Velmora官网"));
        // The website opens the bare host root, without the base path.
        QCOMPARE(site->webViewURL(), QStringLiteral("http://") + env->server().host() + QLatin1Char('/'));
        QVERIFY(!waitingShown(site));
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(site), QStringLiteral("Velmora官网"), WebPageProbe::kLoadMs);

        // The link to the other origin loads, and its title replaces the first one.
        QCOMPARE(WebPageProbe::click(site, QStringLiteral("away"), QUrl(away)),
                 WebView::LoadStatus::Succeeded);
        QCOMPARE(WebPageProbe::title(site), QStringLiteral("别处"));

        // A "json:" link is no message here: it goes to the engine like any link (and, as
        // nothing serves it, ends on the error page).
        WebPageProbe::evaluate(site, QStringLiteral("location.href = 'json:%7B%22id%22%3A%2211%22%7D'"));
        // The engine loads the json: URL itself and, since nothing serves it, lands on the error
        // page.
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::url(site), ServerPageController::errorPageURL(), WebPageProbe::kLoadMs);
        // The other server saw exactly one request, from the earlier click.
        QCOMPARE(elsewhere.requests(QStringLiteral("news.html")).size(), 1);
    }
};

QTEST_MAIN(TestServerPages)
#include "tst_serverpages.moc"
