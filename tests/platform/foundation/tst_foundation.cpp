/*
 * Checks the foundation layer against fixed expectations: printf-style formatting of variant
 * lists, a JSON-file key store that keeps only what was synchronised, a notification hub whose
 * observers drop out with their QObject, timers driven by a hand-advanced clock, build settings
 * taken from overrides or the environment, the server scheme, permission tightening on a data
 * folder, and POSIX stop signals passed to the event loop. Each slot builds its own objects.
 * BuildSettings is reached only through static calls, so its state is shared across slots, and
 * each slot that uses it resets it before and after.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ManualScheduler.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestFoundation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");

        // The "%@" placeholder takes any variant. A whole double prints with no fraction (200.0
        // gives "200"), a null variant gives "(null)", and a bool gives "1".
        QTest::newRow("%@ of an int") << "%@" << QVariantList{200} << "200";
        QTest::newRow("%@ of a whole double") << "%@" << QVariantList{200.0} << "200";
        QTest::newRow("%@ of a fraction") << "%@" << QVariantList{1.5} << "1.5";
        QTest::newRow("%@ of text") << "code=%@" << QVariantList{QStringLiteral("0200")} << "code=0200";
        QTest::newRow("%@ of nothing") << "%@" << QVariantList{QVariant()} << "(null)";
        // A placeholder past the end of the argument list prints "(null)" instead of failing, so a
        // short list still yields text.
        QTest::newRow("%@ missing argument") << "a%@b" << QVariantList{} << "a(null)b";
        QTest::newRow("%@ of a bool") << "%@" << QVariantList{true} << "1";
        QTest::newRow("%d") << "%d个" << QVariantList{42} << "42个";
        QTest::newRow("%ld") << "%ld" << QVariantList{qlonglong(-7)} << "-7";
        // C conversions keep their width and precision. The text around them, including non-ASCII
        // characters, passes through unchanged.
        QTest::newRow("%0.2f") << "￥%0.2f" << QVariantList{37.5} << "￥37.50";
        QTest::newRow("%0.8f") << "%0.8f" << QVariantList{31.8206} << "31.82060000";
        QTest::newRow("%02d") << "%02d:%02d" << QVariantList{5, 9} << "05:09";
        // "%%" yields a single literal percent sign and needs no argument.
        QTest::newRow("%%") << "100%%" << QVariantList{} << "100%";
        // A map given to "%@" is written as compact JSON, with no spaces.
        QTest::newRow("%@ of a map") << "%@" << QVariantList{QVariantMap{{QStringLiteral("a"), 1}}} << "{\"a\":1}";
        QTest::newRow("chinese around") << "em_lastLogin_%@" << QVariantList{QStringLiteral("张三")}
                                        << "em_lastLogin_张三";
    }

    void format()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(Format::string(format, args), expected);
    }

    // Values reach the file only through synchronize(). "Version" is set after the call and is
    // gone on reopening, so destroying the store does not write it.
    void userDefaultsSurviveReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            UserDefaults defaults(path);
            defaults.setObject(QStringLiteral("合肥"), QStringLiteral("CurrentCity"));
            defaults.setObject(QVariantMap{{QStringLiteral("id"), QStringLiteral("7")}}, QStringLiteral("UserInfo"));
            defaults.setBool(true, QStringLiteral("firstLaunch"));
            QVERIFY(defaults.synchronize());
            defaults.setObject(QStringLiteral("unsynchronised"), QStringLiteral("Version"));
        }
        UserDefaults reopened(path);
        QCOMPARE(reopened.stringForKey(QStringLiteral("CurrentCity")), QStringLiteral("合肥"));
        QCOMPARE(reopened.dictionaryForKey(QStringLiteral("UserInfo")).value(QStringLiteral("id")), QVariant(QStringLiteral("7")));
        QVERIFY(reopened.boolForKey(QStringLiteral("firstLaunch")));
        QVERIFY(!reopened.contains(QStringLiteral("Version")));

        // Setting a null QVariant removes the key rather than storing an empty value.
        reopened.setObject(QVariant(), QStringLiteral("CurrentCity"));
        QVERIFY(!reopened.contains(QStringLiteral("CurrentCity")));
    }

    // A file that is not JSON gives an empty store and no error. The next synchronize() overwrites
    // it with valid JSON, which a fresh instance then reads back.
    void userDefaultsIgnoreACorruptFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
        file.close();
        UserDefaults defaults(path);
        QVERIFY(!defaults.contains(QStringLiteral("UserInfo")));
        defaults.setObject(1, QStringLiteral("x"));
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(path).objectForKey(QStringLiteral("x")).toInt(), 1);
    }

    // Deleting the observer, with no explicit removal, must unregister it. A later post calls
    // nothing, and the count for the name drops to zero.
    void observersEndWithTheirObject()
    {
        NotificationCenter center;
        int calls = 0;
        QVariant seen;
        auto *observer = new QObject;
        center.addObserver(observer, QStringLiteral("loginStateChange"), [&](const Notification &n) {
            ++calls;
            seen = n.object;
        });
        // The second argument of postNotification arrives as Notification::object.
        center.postNotification(QStringLiteral("loginStateChange"), true);
        QCOMPARE(calls, 1);
        QCOMPARE(seen, QVariant(true));
        delete observer;
        center.postNotification(QStringLiteral("loginStateChange"), false);
        QCOMPARE(calls, 1);
        QCOMPARE(center.observerCount(QStringLiteral("loginStateChange")), 0);
    }

    // The first observer's callback deletes the second observer while the post is still running.
    // The post must see that removal before it reaches the second entry. This relies on observers
    // running in the order they were added: if second ran first, secondCalls would be 1.
    void observerRemovedDuringPostIsNotCalled()
    {
        NotificationCenter center;
        QObject first;
        // second lives on the heap so that the first callback can delete it.
        auto *second = new QObject;
        int secondCalls = 0;
        center.addObserver(&first, QStringLiteral("n"), [&](const Notification &) { delete second; });
        center.addObserver(second, QStringLiteral("n"), [&](const Notification &) { ++secondCalls; });
        center.postNotification(QStringLiteral("n"));
        QCOMPARE(secondCalls, 0);
    }

    // The ManualScheduler created first drives every Timer below, so nothing fires until advance()
    // is called.
    void timersRunOnTheInstalledClock()
    {
        ManualScheduler clock;
        QObject screen;
        int ticks = 0;
        // Parented to screen, so it is destroyed with screen at the end of the slot.
        auto *repeating = new Timer(&screen);
        connect(repeating, &Timer::timeout, [&] { ++ticks; });
        repeating->start(2200);
        int once = 0;
        Timer::singleShot(1000, &screen, [&] { ++once; });

        // Trace: 999 ms is one short of the single shot, and the next 1 ms reaches 1000 and fires
        // it. Then 2200*3 - 1000 = 5600 ms brings the total to 6600. The repeating timer has
        // ticked at exactly 2200, 4400 and 6600.
        clock.advance(999);
        QCOMPARE(once, 0);
        clock.advance(1);
        QCOMPARE(once, 1);
        clock.advance(2200 * 3 - 1000);
        QCOMPARE(ticks, 3);
        // After stop(), another 10000 ms adds no ticks.
        repeating->stop();
        clock.advance(10000);
        QCOMPARE(ticks, 3);
    }

    // With no override, the key is read from an environment variable named with the VELMORA_
    // prefix and the key in upper case. setValue overrides it, and reset() drops the override
    // again.
    void buildSettingsPreferOverridesAndEnvironment()
    {
        // Clears any override left by an earlier slot, because the settings are static.
        BuildSettings::reset();
        qputenv("VELMORA_WX_APIKEY", "from-env");
        QCOMPARE(BuildSettings::value(QStringLiteral("WX_ApiKey")), QStringLiteral("from-env"));
        BuildSettings::setValue(QStringLiteral("WX_ApiKey"), QStringLiteral("override"));
        QCOMPARE(BuildSettings::value(QStringLiteral("WX_ApiKey")), QStringLiteral("override"));
        BuildSettings::reset();
        qunsetenv("VELMORA_WX_APIKEY");
        QVERIFY(!BuildSettings::isSet(QStringLiteral("WX_ApiKey")));
    }

    // The scheme every server address takes: https unless the setting says http; plain http
    // to another machine is used all the same, and said once.
    void serverScheme_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("warnings");

        // A host that already carries a port keeps it, and a trailing slash is added. An unknown
        // scheme such as "ftp" falls back to https without a warning.
        QTest::newRow("default") << QString() << "cards.example:443" << "https://cards.example:443/" << 0;
        QTest::newRow("https") << "https" << "cards.example" << "https://cards.example/" << 0;
        QTest::newRow("anything else") << "ftp" << "cards.example" << "https://cards.example/" << 0;
        QTest::newRow("sample run: loopback") << "http" << "127.0.0.1:8086" << "http://127.0.0.1:8086/" << 0;
        QTest::newRow("localhost") << "HTTP" << "localhost:8086" << "http://localhost:8086/" << 0;
        QTest::newRow("ipv6 loopback") << "http" << "[::1]:8086" << "http://[::1]:8086/" << 0;
        // http to any other host is still used, but gives one warning that names the host.
        // "127.cards.example" shows the loopback check is not a match on the "127." prefix.
        QTest::newRow("another host, by the setting") << "http" << "cards.example:80" << "http://cards.example:80/" << 1;
        QTest::newRow("a name that starts like the loopback") << "http" << "127.cards.example" << "http://127.cards.example/" << 1;
    }

    void serverScheme()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QFETCH(QString, root);
        QFETCH(int, warnings);
        BuildSettings::reset();
        if (!setting.isNull())
            BuildSettings::setValue(QStringLiteral("ServerScheme"), setting);
        BuildSettings::setValue(QStringLiteral("AppServerHost"), host);
        BuildSettings::setValue(QStringLiteral("VersionServiceHost"), host);

        // Static because the handler must be a capture-less lambda to convert to QtMessageHandler,
        // so it can reach the list only without capturing it.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                logged.append(text);
        });
        // Three root lookups with the same host, yet the expected warning count is at most 1: the
        // warning is not repeated across calls or across the two roots.
        const QString app = BuildSettings::appServerRoot();
        const QString again = BuildSettings::appServerRoot();
        const QString version = BuildSettings::versionServiceRoot();
        // The previous handler and the settings are restored before any QCOMPARE. A failing
        // comparison returns from the slot and would otherwise leave both in place for later
        // slots.
        qInstallMessageHandler(previous);
        BuildSettings::reset();

        QCOMPARE(app, root);
        QCOMPARE(again, root);
        QCOMPARE(version, root);
        QCOMPARE(logged.size(), warnings);
        if (warnings > 0)
            QVERIFY2(logged.first().contains(host), qPrintable(logged.first()));
    }

    // What an earlier version left open is closed to everyone but the member; what is already
    // narrower stays so, and a link is not followed out of the folder.
    void tighteningKeepsFilesForTheMember()
    {
        // Folders should end with owner rwx only, files with owner rw only. A file that was
        // read-only for its owner stays read-only, and the target of a link out of the folder
        // keeps its permissions.
        QTemporaryDir root;
        QTemporaryDir outside;
        const QString top = root.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(top + QStringLiteral("/Documents/images")));
        const auto write = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
        };
        const QString record = top + QStringLiteral("/Library.json");
        const QString picture = top + QStringLiteral("/Documents/images/a.png");
        const QString readOnly = top + QStringLiteral("/Documents/locked");
        const QString foreign = outside.path() + QStringLiteral("/elsewhere");
        QVERIFY(write(record) && write(picture) && write(readOnly) && write(foreign));
        // The files start readable by group and others and, below, writable by others. The folders
        // are also group-writable and searchable by everyone.
        const auto wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto wideFolder = wide | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::WriteGroup;
        for (const QString &path : {record, picture, foreign})
            QVERIFY(QFile::setPermissions(path, wide | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));
        for (const QString &path : {top, top + QStringLiteral("/Documents"), top + QStringLiteral("/Documents/images")})
            QVERIFY(QFile::setPermissions(path, wideFolder));
        // On Unix this creates a symbolic link inside Documents that points to the file in the
        // other temporary folder.
        QVERIFY(QFile::link(foreign, top + QStringLiteral("/Documents/link")));

        AppPaths::tighten(top);

        // The comparisons mask out everything except the owner, group and other bits. QFile's
        // separate User flags therefore cannot affect the result.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
            | QFile::ExeOther;
        for (const QString &path : {top, top + QStringLiteral("/Documents"), top + QStringLiteral("/Documents/images")})
            QCOMPARE(QFile::permissions(path) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString &path : {record, picture})
            QCOMPARE(QFile::permissions(path) & (others | QFile::ReadOwner | QFile::WriteOwner),
                     QFile::ReadOwner | QFile::WriteOwner);
        // readOnly began as owner read plus group read. Tightening drops the group bit and does
        // not add owner write.
        QCOMPARE(QFile::permissions(readOnly) & (others | QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner);
        // The link's target lies outside: untouched.
        QVERIFY(QFile::permissions(foreign) & QFile::ReadOther);
    }

    void aRequestToStopReachesTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("shutdown") << SIGTERM;
        QTest::newRow("terminal closed") << SIGHUP;
    }

    // Handed over as a signal on the event loop, where the app quits as from its window.
    void aRequestToStopReachesTheEventLoop()
    {
        // install() runs once for each data row, and each row still expects exactly one emission
        // for its single raise.
        QFETCH(int, signal);
        QSignalSpy received(QuitSignals::install(), &QuitSignals::received);
        QCOMPARE(::raise(signal), 0);
        // The signal arrives through the event loop, so wait() spins that loop for up to 5 s until
        // received fires with the signal's number.
        QVERIFY(received.wait(5000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toInt(), signal);
    }
};

QTEST_GUILESS_MAIN(TestFoundation)
#include "tst_foundation.moc"
