#include "platform/kits/MessageComposer.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

#include <optional>

// The SMS composer layer: a desktop cannot send; a device's composer reports once, only to a
// live caller.
class TestMessageComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopCannotSend()
    {
        TestEnvironment env;
        MessageComposer *composer = MessageComposer::shared();
        QVERIFY(!composer->canSendText());
        QObject context;
        std::optional<int> result;
        composer->present(nullptr, {{QStringLiteral("13800000001")}, QStringLiteral("hi"), QString()}, &context,
                          [&](int r) { result = r; });
        QCOMPARE(result, std::optional<int>(MessageComposer::Failed));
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
            FakeMessageComposer fake;
            QVERIFY(MessageComposer::shared()->canSendText());
        }
        QVERIFY(!MessageComposer::shared()->canSendText());
    }
};

QTEST_MAIN(TestMessageComposer)
#include "tst_messagecomposer.moc"
