#include "platform/kits/MessageComposer.h"
#include "platform/kits/UrlOpener.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/TestEnvironment.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrlQuery>

#include <optional>

// The SMS composer layer: a desktop hands the message as an "sms:" link to its handler, and
// claims nothing without one; a device's composer reports once, only to a live caller.
class TestMessageComposer : public QObject {
    Q_OBJECT

    QList<QUrl> handed;

public Q_SLOTS:
    // The desktop's "sms:" handler, as QDesktopServices calls it.
    void openSms(const QUrl &url) { handed.append(url); }

private Q_SLOTS:
    void init() { handed.clear(); }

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
        QTest::newRow("URL parts in a number stay out") << QStringList{QStringLiteral("110?body=evil")} << QStringLiteral("x")
                                                        << QByteArray("sms:110?body=x");
        QTest::newRow("no recipient: the member picks one") << QStringList() << QStringLiteral("x") << QByteArray("sms:?body=x");
        QTest::newRow("a recipient without a number") << QStringList{QStringLiteral("暂无")} << QStringLiteral("x") << QByteArray();
    }

    void smsLink()
    {
        QFETCH(QStringList, recipients);
        QFETCH(QString, body);
        QFETCH(QByteArray, link);
        const QUrl url = MessageComposer::smsLink({recipients, body, QString()});
        QCOMPARE(url.isValid(), !link.isEmpty());
        if (url.isValid())
            QCOMPARE(url.toEncoded(), link);
    }

    // With a handler for "sms:" links the desktop hands the message over and counts it sent.
    void desktopHandsTheLinkToItsHandler()
    {
        TestEnvironment env;
        QDesktopServices::setUrlHandler(QStringLiteral("sms"), this, "openSms");
        MessageComposer *composer = MessageComposer::shared();
        QVERIFY(composer->canSendText());
        QObject context;
        std::optional<int> result;
        composer->present(nullptr, {{QStringLiteral("138 0000-0001")}, QStringLiteral("快来"), QString()}, &context,
                          [&](int r) { result = r; });
        QDesktopServices::unsetUrlHandler(QStringLiteral("sms"));
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().scheme(), QStringLiteral("sms"));
        QCOMPARE(handed.first().path(), QStringLiteral("13800000001"));
        QCOMPARE(QUrlQuery(handed.first()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("快来"));
        QCOMPARE(result, std::optional<int>(MessageComposer::Sent));
    }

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
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            handed.append(url);
            return false;
        });
        QObject context;
        std::optional<int> result;
        MessageComposer::shared()->present(nullptr, {recipients, QStringLiteral("hi"), QString()}, &context,
                                           [&](int r) { result = r; });
        UrlOpener::shared()->setHandler({});
        QCOMPARE(result, std::optional<int>(ends));
        QCOMPARE(handed.size(), handedOver);
    }

    // A device that says it cannot send ends at once, unheard by any composer.
    void deviceWithoutSms()
    {
        TestEnvironment env;
        FakeMessageComposer fake(false);
        QObject context;
        std::optional<int> result;
        MessageComposer::shared()->present(nullptr, {{QStringLiteral("1")}, QString(), QString()}, &context,
                                           [&](int r) { result = r; });
        QCOMPARE(result, std::optional<int>(MessageComposer::Unavailable));
        QVERIFY(fake.requests().isEmpty());
    }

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
        QVERIFY(MessageComposer::shared()->canSendText());
        QObject context;
        QList<int> results;
        MessageComposer::shared()->present(
            nullptr, {{QStringLiteral("138 0000-0001")}, QStringLiteral("body"), QStringLiteral("title")}, &context,
            [&](int r) { results.append(r); });
        QVERIFY(fake.isOpen());
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(fake.requests().first().recipients, QStringList{QStringLiteral("138 0000-0001")});
        QCOMPARE(fake.requests().first().body, QStringLiteral("body"));
        QCOMPARE(fake.requests().first().title, QStringLiteral("title"));
        fake.finish(finish);
        fake.finish(finish);  // a composer closes once
        QCOMPARE(results, QList<int>{finish});
        QVERIFY(!fake.isOpen());
    }

    void goneCallerHearsNothing()
    {
        TestEnvironment env;
        FakeMessageComposer fake;
        auto context = std::make_unique<QObject>();
        bool called = false;
        MessageComposer::shared()->present(nullptr, {{QStringLiteral("1")}, QString(), QString()}, context.get(),
                                           [&](int) { called = true; });
        context.reset();
        fake.finish(MessageComposer::Sent);
        QVERIFY(!called);
    }

    void fakeGoneRestoresDesktop()
    {
        TestEnvironment env;
        {
            FakeMessageComposer fake(false);
            QVERIFY(!MessageComposer::shared()->canSendText());
        }
        // The desktop's device again: it hands messages to the desktop.
        QVERIFY(MessageComposer::shared()->canSendText());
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
        QCOMPARE(handed, QList<QUrl>{QUrl(QStringLiteral("sms:1"))});
    }
};

QTEST_MAIN(TestMessageComposer)
#include "tst_messagecomposer.moc"
