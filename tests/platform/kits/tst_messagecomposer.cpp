/*
 * Drives MessageComposer::shared() down its two paths and checks what each one reports. On a
 * desktop, smsLink turns recipients and a body into an "sms:" URL. SchemeHandlers::desktopHandles
 * reads the FakeDesktop's association files to decide whether any app takes that scheme. present
 * then either hands the link on, through QDesktopServices or a UrlOpener handler, or reports
 * Unavailable or Failed. While a FakeMessageComposer lives, present goes to it instead: it records
 * the request and reports the finish code once, and only while the context object still exists.
 * The openSms slot and the opener handlers collect handed URLs into handed, which init clears
 * before each test.
 */
#include "platform/kits/MessageComposer.h"
#include "platform/kits/SchemeHandlers.h"
#include "platform/kits/UrlOpener.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/TestEnvironment.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrlQuery>

#include <optional>

// The SMS composer layer: a desktop hands the message as an "sms:" link to the app it names for
// such links, and claims nothing without one; a device's composer reports once, only to a live caller.
class TestMessageComposer : public QObject {
    Q_OBJECT

    QList<QUrl> handed;

public Q_SLOTS:
    // The app the desktop starts for an "sms:" link, as QDesktopServices calls it.
    void openSms(const QUrl &url) { handed.append(url); }

private Q_SLOTS:
    // handed is shared by openSms and the UrlOpener handlers below; clearing it here keeps one
    // test's URLs from counting in the next.
    void init() { handed.clear(); }

    // Each row gives recipients, a body and the exact encoded link expected; an empty link means
    // the URL must be invalid. The rows show separators dropped ("138 0000-0001" becomes
    // 13800000001), a leading "+" kept, recipients joined by commas, the body percent-encoded as
    // UTF-8 with space as %20 and "&" as %26, and no recipient giving "sms:?body=x".
    void smsLink_data()
    {
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("number and body") << QStringList{QStringLiteral("13800000001")} << QStringLiteral("hi")
                                         << QByteArray("sms:13800000001?body=hi");
        QTest::newRow("written with spaces and dashes") << QStringList{QStringLiteral("138 0000-0001")} << QString()
                                                        << QByteArray("sms:13800000001");
        QTest::newRow("a text that needs encoding") << QStringList{QStringLiteral("+8613800000001")} << QStringLiteral("快来Velmora寻找牌友吧！ & more")
                                                    << QByteArray("sms:+8613800000001?body=%E5%BF%AB%E6%9D%A5Velmora%E5%AF%BB%E6%89%BE%E7%89%8C%E5%8F%8B%E5%90%A7%EF%BC%81%20%26%20more");
        QTest::newRow("two recipients") << QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002")} << QString()
                                        << QByteArray("sms:13800000001,13800000002");
        // "110?body=evil" keeps only its leading digits, so the number cannot add its own query
        // and the only body is the real one, "x".
        QTest::newRow("URL parts in a number stay out") << QStringList{QStringLiteral("110?body=evil")} << QStringLiteral("x")
                                                        << QByteArray("sms:110?body=x");
        QTest::newRow("no recipient: the member picks one") << QStringList() << QStringLiteral("x") << QByteArray("sms:?body=x");
        // A recipient with no digits at all gives an invalid URL, so the expected link is empty.
        QTest::newRow("a recipient without a number") << QStringList{QStringLiteral("暂无")} << QStringLiteral("x") << QByteArray();
    }

    void smsLink()
    {
        QFETCH(QStringList, recipients);
        QFETCH(QString, body);
        QFETCH(QByteArray, link);
        // The third request field is left empty here; none of the expected links carries such a
        // part.
        const QUrl url = MessageComposer::smsLink({recipients, body, QString()});
        // Validity must match whether a link is expected, and only a valid URL is compared byte
        // for byte through toEncoded, so the body's percent-encoding is checked exactly.
        QCOMPARE(url.isValid(), !link.isEmpty());
        if (url.isValid())
            QCOMPARE(url.toEncoded(), link);
    }

    // files is a flat list of path, content pairs written into the fake desktop. Rows cover
    // per-user and system mimeapps.list, mimeinfo.cache, a removal overriding a declaration, a
    // similar scheme ("smsto") that must not match, a key outside any association section and an
    // empty value.
    void desktopHandles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("handles");
        const QString sms = QStringLiteral("x-scheme-handler/sms=phone.desktop;\n");
        QTest::newRow("no association anywhere") << QStringList() << "sms" << false;
        QTest::newRow("the member's default app") << QStringList{"config/mimeapps.list", "[Default Applications]\n" + sms} << "sms" << true;
        QTest::newRow("a scheme written in capitals") << QStringList{"config/mimeapps.list", "[Default Applications]\n" + sms} << "SMS" << true;
        QTest::newRow("the system's added association") << QStringList{"share/applications/mimeapps.list", "[Added Associations]\n" + sms} << "sms" << true;
        QTest::newRow("an installed app that declares it") << QStringList{"share/applications/mimeinfo.cache", "[MIME Cache]\n" + sms} << "sms" << true;
        // The member's [Removed Associations] entry wins over an app that declares the scheme in
        // the cache, so the answer is false.
        QTest::newRow("declared, then removed by the member")
            << QStringList{"share/applications/mimeinfo.cache", "[MIME Cache]\n" + sms, "config/mimeapps.list", "[Removed Associations]\n" + sms}
            << "sms" << false;
        QTest::newRow("only another scheme has an app")
            << QStringList{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/smsto=phone.desktop\nx-scheme-handler/geo=maps.desktop\n"}
            << "sms" << false;
        QTest::newRow("the key in no association section") << QStringList{"config/mimeapps.list", "[Desktop Entry]\n" + sms} << "sms" << false;
        QTest::newRow("an empty association") << QStringList{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/sms=\n"} << "sms" << false;
    }

    // Whether the desktop names an app for a scheme, read from its association files.
    void desktopHandles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, scheme);
        QFETCH(bool, handles);
        FakeDesktop desktop;
        // Entries are read two at a time; an odd trailing entry is skipped because i + 1 must stay
        // below the size.
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            desktop.write(files.at(i), files.at(i + 1));
        // The "SMS" row expects true, so the scheme is matched without regard to case.
        QCOMPARE(SchemeHandlers::desktopHandles(scheme), handles);
    }

    // ends holds a MessageComposer result as an int so it can sit in a data column.
    void desktopHandsTheLinkToItsApp_data()
    {
        QTest::addColumn<QString>("association");
        QTest::addColumn<int>("ends");
        QTest::newRow("a messaging app takes sms: links") << "[Default Applications]\nx-scheme-handler/sms=phone.desktop\n" << int(MessageComposer::Sent);
        QTest::newRow("no app for them: the launcher is not asked") << QString() << int(MessageComposer::Unavailable);
    }

    // The desktop hands the message to the app it names for "sms:" links, and counts it sent;
    // with none, nothing is handed to the desktop's launcher, which would start and say yes.
    void desktopHandsTheLinkToItsApp()
    {
        QFETCH(QString, association);
        QFETCH(int, ends);
        TestEnvironment env;
        FakeDesktop desktop;
        // An empty association leaves the fake desktop with no files, so no app is named for
        // "sms".
        if (!association.isEmpty())
            desktop.write(QStringLiteral("config/mimeapps.list"), association);
        // What the desktop starts for the link.
        QDesktopServices::setUrlHandler(QStringLiteral("sms"), this, "openSms");
        MessageComposer *composer = MessageComposer::shared();
        // canSendText is true on the desktop path even without an association; a missing handler
        // shows only in the result of present.
        QVERIFY(composer->canSendText());
        QObject context;
        std::optional<int> result;
        // The result is checked right after present returns, so the desktop path must report
        // synchronously; if the callback never fires, result stays empty and the comparison fails.
        composer->present(nullptr, {{QStringLiteral("138 0000-0001")}, QStringLiteral("快来"), QString()}, &context,
                          [&](int r) { result = r; });
        QDesktopServices::unsetUrlHandler(QStringLiteral("sms"));
        QCOMPARE(result, std::optional<int>(ends));
        // Without an association, present must report Unavailable and never reach openSms.
        if (ends != MessageComposer::Sent) {
            QVERIFY(handed.isEmpty());
            return;
        }
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().scheme(), QStringLiteral("sms"));
        // The spaced number arrives as the bare path 13800000001, and the body decodes back to the
        // original text.
        QCOMPARE(handed.first().path(), QStringLiteral("13800000001"));
        QCOMPARE(QUrlQuery(handed.first()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("快来"));
    }

    // handedOver counts URLs given to the UrlOpener handler: one when a number exists but the
    // handler refuses it, none when no link can be built.
    void desktopWithoutAHandler_data()
    {
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<int>("ends");
        QTest::addColumn<int>("handedOver");
        QTest::newRow("nobody takes the link") << QStringList{QStringLiteral("13800000001")} << int(MessageComposer::Unavailable) << 1;
        QTest::newRow("no number to send to") << QStringList{QStringLiteral("暂无")} << int(MessageComposer::Failed) << 0;
    }

    // Nothing takes the message: nothing claims it was sent.
    void desktopWithoutAHandler()
    {
        QFETCH(QStringList, recipients);
        QFETCH(int, ends);
        QFETCH(int, handedOver);
        TestEnvironment env;
        // Returning false stands for an opener that takes nothing; the handler is reset to an
        // empty function after present so the shared opener returns to its default.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            handed.append(url);
            return false;
        });
        QObject context;
        std::optional<int> result;
        MessageComposer::shared()->present(nullptr, {recipients, QStringLiteral("hi"), QString()}, &context,
                                           [&](int r) { result = r; });
        UrlOpener::shared()->setHandler({});
        // A refused link gives Unavailable, while a recipient with no digits fails before any
        // opener is asked and gives Failed.
        QCOMPARE(result, std::optional<int>(ends));
        QCOMPARE(handed.size(), handedOver);
    }

    // A device that says it cannot send ends at once, unheard by any composer.
    void deviceWithoutSms()
    {
        TestEnvironment env;
        // The false argument makes the fake report that the device cannot send text.
        FakeMessageComposer fake(false);
        QObject context;
        std::optional<int> result;
        MessageComposer::shared()->present(nullptr, {{QStringLiteral("1")}, QString(), QString()}, &context,
                                           [&](int r) { result = r; });
        // present reports Unavailable at once and the fake records no request, so no composer was
        // opened.
        QCOMPARE(result, std::optional<int>(MessageComposer::Unavailable));
        QVERIFY(fake.requests().isEmpty());
    }

    // The finish code travels as an int; the last row uses a value that is none of the named
    // results and must reach the callback unchanged.
    void deviceRecordsAndReports_data()
    {
        QTest::addColumn<int>("finish");
        QTest::newRow("cancelled") << int(MessageComposer::Cancelled);
        QTest::newRow("sent") << int(MessageComposer::Sent);
        QTest::newRow("failed") << int(MessageComposer::Failed);
        QTest::newRow("unknown passes through") << 7;
    }

    void deviceRecordsAndReports()
    {
        QFETCH(int, finish);
        TestEnvironment env;
        FakeMessageComposer fake;
        // With a capable fake installed, canSendText is true and present goes to the fake rather
        // than building a desktop link.
        QVERIFY(MessageComposer::shared()->canSendText());
        QObject context;
        QList<int> results;
        MessageComposer::shared()->present(
            nullptr, {{QStringLiteral("138 0000-0001")}, QStringLiteral("body"), QStringLiteral("title")}, &context,
            [&](int r) { results.append(r); });
        QVERIFY(fake.isOpen());
        QCOMPARE(fake.requests().size(), 1);
        // The fake receives the recipients exactly as given, spaces and dash included, unlike the
        // desktop link, which strips them.
        QCOMPARE(fake.requests().first().recipients, QStringList{QStringLiteral("138 0000-0001")});
        QCOMPARE(fake.requests().first().body, QStringLiteral("body"));
        QCOMPARE(fake.requests().first().title, QStringLiteral("title"));
        // The second finish checks that a closed composer reports nothing more, so results must
        // hold a single entry.
        fake.finish(finish);
        fake.finish(finish);  // a composer closes once
        QCOMPARE(results, QList<int>{finish});
        QVERIFY(!fake.isOpen());
    }

    // The context object ties the callback to the caller's life: once context is destroyed, a
    // later finish must not call the lambda, which would otherwise write through a reference to
    // called.
    void goneCallerHearsNothing()
    {
        TestEnvironment env;
        FakeMessageComposer fake;
        auto context = std::make_unique<QObject>();
        bool called = false;
        MessageComposer::shared()->present(nullptr, {{QStringLiteral("1")}, QString(), QString()}, context.get(),
                                           [&](int) { called = true; });
        // Destroying context before finish stands for a caller that went away while the composer
        // was open.
        context.reset();
        fake.finish(MessageComposer::Sent);
        QVERIFY(!called);
    }

    // While a fake is alive, shared() answers from it; once the fake's scope ends, the desktop
    // path is back in force.
    void fakeGoneRestoresDesktop()
    {
        TestEnvironment env;
        {
            FakeMessageComposer fake(false);
            QVERIFY(!MessageComposer::shared()->canSendText());
        }
        // The desktop's device again: it hands messages to the desktop.
        QVERIFY(MessageComposer::shared()->canSendText());
        // This handler returns true, so the link counts as handed over and present reports Sent.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            handed.append(url);
            return true;
        });
        std::optional<int> result;
        QObject context;
        MessageComposer::shared()->present(nullptr, {{QStringLiteral("1")}, QString(), QString()}, &context,
                                           [&](int r) { result = r; });
        UrlOpener::shared()->setHandler({});
        QCOMPARE(result, std::optional<int>(MessageComposer::Sent));
        // A recipient of "1" with an empty body gives "sms:1", with no query at all.
        QCOMPARE(handed, QList<QUrl>{QUrl(QStringLiteral("sms:1"))});
    }
};

QTEST_MAIN(TestMessageComposer)
#include "tst_messagecomposer.moc"
