/*
 * Checks that programs launched by UrlOpener get the member's environment rather than the values
 * the app set for itself. initTestCase writes a shell script into a temporary directory;
 * openThroughStandIn points the launcher at it, opens a URL, and reads back the NUL-separated
 * environment and the first argument the script recorded. Values set through
 * AppEnvironment::setForApp must reach the child as the member had them (or stay absent), while
 * plainly set variables pass through unchanged.
 */
#include "platform/foundation/AppEnvironment.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/FileChooser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The programs the app opens links with (and whatever they start) get the member's environment:
// what main set for the app alone (its GL, theme and media backend) is put back as the member
// had it. A script stands in for xdg-open and writes down what it received.
class TstUrlOpener : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // What the stand-in received for `url`: its environment, and the address as its argument.
    QHash<QByteArray, QByteArray> openThroughStandIn(const QUrl &url)
    {
        // Removing the old files first means any file found later was written by this launch.
        QFile::remove(m_dir.filePath(QStringLiteral("env")));
        QFile::remove(m_dir.filePath(QStringLiteral("argument")));
        // The launcher points at the script for this one call only and is reset right after, so
        // other code keeps the default.
        UrlOpener::shared()->setLauncher(m_dir.filePath(QStringLiteral("xdg-open")));
        const bool opened = UrlOpener::shared()->openURL(url);
        UrlOpener::shared()->setLauncher({});
        if (!opened)
            return {};
        QFile written(m_dir.filePath(QStringLiteral("env")));
        // The open may return before the script has run, so this waits up to 10 s; the script
        // renames env.part to env, so env appears only once complete.
        if (!QTest::qWaitFor([&written] { return written.exists(); }, 10000) || !written.open(QIODevice::ReadOnly))
            return {};
        QHash<QByteArray, QByteArray> received;
        // env -0 ends each entry with NUL, so values with newlines stay whole; each entry is split
        // at its first '=', and entries with no name before it, such as the empty one after the
        // last NUL, are skipped.
        for (const QByteArray &entry : written.readAll().split('\0')) {
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                received.insert(entry.left(equals), entry.mid(equals + 1));
        }
        QFile argument(m_dir.filePath(QStringLiteral("argument")));
        // The argument is kept under the key "(argument)" next to the variables.
        if (argument.open(QIODevice::ReadOnly))
            received.insert("(argument)", argument.readAll());
        return received;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QByteArray dir = QFile::encodeName(m_dir.path());
        // printf '%s' writes the first argument with nothing added; env -0 dumps the environment
        // to env.part, and the mv makes env appear only when the dump is finished.
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + dir + "/argument'\nenv -0 > '" + dir + "/env.part'\nmv '" + dir
                     + "/env.part' '" + dir + "/env'\n");
        script.close();
        // Owner execute permission lets the launcher run the script directly through its #! line.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void childrenGetTheMembersValue_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("memberSet");
        QTest::addColumn<QByteArray>("member");
        // Three prior states of the member's variable: unset, set to a value, and set but empty;
        // the empty row must come through as set, not as absent.
        QTest::newRow("the member had none") << QByteArray("VELMORA_TEST_APP_ALONE_1") << false << QByteArray();
        QTest::newRow("the member's own") << QByteArray("VELMORA_TEST_APP_ALONE_2") << true << QByteArray("the member's");
        QTest::newRow("the member's, empty") << QByteArray("VELMORA_TEST_APP_ALONE_3") << true << QByteArray("");
    }
    void childrenGetTheMembersValue()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, memberSet);
        QFETCH(QByteArray, member);
        // The member's value is in place before setForApp, as in the environment the app started
        // with.
        if (memberSet)
            qputenv(name.constData(), member);
        // After setForApp, this process sees the app's value, as the next check shows.
        AppEnvironment::setForApp(name.constData(), "the app's");
        QCOMPARE(qgetenv(name.constData()), QByteArray("the app's"));
        // A variable set without setForApp, which must reach the child as it is.
        qputenv("VELMORA_TEST_PASSED_ON", "as it is");

        // A non-ASCII path and a query with & check that the argument arrives whole, in the URL's
        // encoded form.
        const QUrl url(QStringLiteral("https://example.com/牌友?a=1&b=2"));
        const QHash<QByteArray, QByteArray> received = openThroughStandIn(url);
        QCOMPARE(received.value("(argument)"), url.toEncoded());
        // contains tells unset from empty; value alone would give an empty array for both.
        QCOMPARE(received.contains(name), memberSet);
        QCOMPARE(received.value(name), member);
        QCOMPARE(received.value("VELMORA_TEST_PASSED_ON"), QByteArray("as it is"));
        // The app keeps its own.
        QCOMPARE(qgetenv(name.constData()), QByteArray("the app's"));
        // Unsetting both keeps later rows and tests from seeing them.
        qunsetenv(name.constData());
        qunsetenv("VELMORA_TEST_PASSED_ON");
    }

    // As main chooses the desktop portal's theme on a desktop session where the member chose none.
    void thePortalThemeStaysTheApps()
    {
        // The platform and display are saved so they can be restored after preferDesktopPortal has
        // read them.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray display = qgetenv("DISPLAY");
        // xcb with a display and no theme set is the desktop case in which the portal theme gets
        // chosen.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", ":0");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        // Expected to set QT_QPA_PLATFORMTHEME to xdgdesktopportal for the app, as compared below.
        FileChooser::preferDesktopPortal();
        const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
        const QHash<QByteArray, QByteArray> received = openThroughStandIn(QUrl(QStringLiteral("https://example.com/")));
        // The environment is restored before any check, so a failing comparison leaves nothing
        // changed for later tests.
        qunsetenv("QT_QPA_PLATFORMTHEME");
        qputenv("QT_QPA_PLATFORM", platform);
        if (display.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        QCOMPARE(theme, QByteArray("xdgdesktopportal"));
        QVERIFY(!received.isEmpty());
        // The member had no theme, so the child must not get one either.
        QVERIFY(!received.contains("QT_QPA_PLATFORMTHEME"));
    }
};

QTEST_MAIN(TstUrlOpener)
#include "tst_urlopener.moc"
