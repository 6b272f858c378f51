/*
 * Tests LocationSource, the per-screen object that turns a position feed on and off and passes on
 * its fixes and failures as signals. Each slot gets a fresh TestEnvironment and an installed
 * FakePositionSource. Its pushFix and pushFailure reach the source with no event-loop turn, and
 * its updatingCount shows how many sources keep it running. LocationServices::shared() can switch
 * services off or replace the source factory. The last two slots clear the factory so that the
 * file named by the "LocationNmeaFile" setting becomes the feed.
 */
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/LocationServices.h"
#include "platform/kits/LocationSource.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

namespace {
const QGeoCoordinate kHall(31.8316, 117.31786);

// One NMEA RMC sentence with its checksum.
QByteArray rmc(const QString &time, double lat, double lon)
{
    // NMEA writes whole degrees zero-padded to the given width, followed by the remainder as
    // minutes. Example: 31.8316 gives "31", and 0.8316 * 60 = 49.896 gives "49.8960", so the
    // result is "3149.8960".
    auto degrees = [](double value, int width) {
        const double a = qAbs(value);
        const int d = int(a);
        return QStringLiteral("%1%2").arg(d, width, 10, QLatin1Char('0')).arg((a - d) * 60, 7, 'f', 4, QLatin1Char('0'));
    };
    const QString body = QStringLiteral("GPRMC,%1.00,A,%2,N,%3,E,0.5,0.0,141226,,,A")
                             .arg(time, degrees(lat, 2), degrees(lon, 3));
    // The checksum is the XOR of every character between '$' and '*', written as two hex digits.
    // toUpper() turns those digits upper case, and the body holds only digits, capitals and
    // punctuation, so it is unchanged.
    quint8 sum = 0;
    for (const QChar c : body)
        sum ^= quint8(c.toLatin1());
    return QStringLiteral("$%1*%2\r\n").arg(body).arg(sum, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
}
} // namespace

// The per-screen position source: what it reports, what it drops, when it stops, and the
// three places positions come from.
class TestLocationSource : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Set again in every init(). Its pushes drive every LocationSource created in the slot.
    FakePositionSource *gps = nullptr;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        gps = FakePositionSource::install();
    }
    void cleanup() { env.reset(); }

    void distanceFilterDropsNearFixes_data()
    {
        QTest::addColumn<double>("filter");
        QTest::addColumn<QList<double>>("steps");
        QTest::addColumn<int>("reported");
        // Each step moves that many metres north of the previous pushed fix.
        QTest::newRow("no filter") << 0.0 << QList<double>{0, 1, 3} << 4;
        QTest::newRow("10 m, small steps add up") << 10.0 << QList<double>{4, 4, 4, 30} << 3;
        QTest::newRow("5 m, standing still") << 5.0 << QList<double>{0, 0, 4.9} << 1;
        QTest::newRow("5 m, walking") << 5.0 << QList<double>{6, 6} << 3;
    }
    void distanceFilterDropsNearFixes()
    {
        QFETCH(double, filter);
        QFETCH(QList<double>, steps);
        QFETCH(int, reported);
        LocationSource source;
        source.setDistanceFilter(filter);
        QSignalSpy fixes(&source, &LocationSource::locationUpdated);
        source.startUpdatingLocation();
        QGeoCoordinate at = kHall;
        gps->pushFix(at);
        for (double step : steps) {
            at = at.atDistanceAndAzimuth(step, 0);
            gps->pushFix(at);
        }
        QCOMPARE(fixes.count(), reported);
        // lastLocation follows the last emitted fix, so a dropped fix does not change it either.
        QCOMPARE(source.lastLocation().coordinate(), fixes.last().first().value<QGeoPositionInfo>().coordinate());
    }

    void refusedCoordinatesAreNeverReported()
    {
        LocationSource source;
        QSignalSpy fixes(&source, &LocationSource::locationUpdated);
        source.startUpdatingLocation();
        // A default (invalid) coordinate, a NaN latitude and a latitude beyond ±90 are all dropped
        // without touching lastLocation. A valid fix afterwards is still reported.
        gps->pushFix(QGeoCoordinate());
        gps->pushFix(QGeoCoordinate(qQNaN(), 117.3));
        gps->pushFix(QGeoCoordinate(95, 117.3));
        QCOMPARE(fixes.count(), 0);
        QVERIFY(!source.lastLocation().coordinate().isValid());
        gps->pushFix(kHall);
        QCOMPARE(fixes.count(), 1);
    }

    void requestLocationAnswersOnceAndStops()
    {
        LocationSource source;
        QSignalSpy fixes(&source, &LocationSource::locationUpdated);
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        // A one-shot request: the first fix is reported and updating stops, so the fix 100 m east
        // is never emitted and the feed is no longer running.
        source.requestLocation();
        gps->pushFix(kHall);
        gps->pushFix(kHall.atDistanceAndAzimuth(100, 90));
        QCOMPARE(fixes.count(), 1);
        QVERIFY(!source.isUpdating());
        QCOMPARE(gps->updatingCount(), 0);

        source.requestLocation();
        // Any failure also ends a one-shot request, even the time-out that leaves continuous
        // updates running.
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QCOMPARE(failures.count(), 1);
        QVERIFY(!source.isUpdating());
    }

    void failuresStopOnlyWhenNoFixCanCome_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("keepsUpdating");
        // A time-out leaves updates running, so a later fix still arrives. Closed and access
        // errors stop updates, and the later fix is ignored.
        QTest::newRow("time-out") << int(QGeoPositionInfoSource::UpdateTimeoutError) << true;
        QTest::newRow("closed") << int(QGeoPositionInfoSource::ClosedError) << false;
        QTest::newRow("access") << int(QGeoPositionInfoSource::AccessError) << false;
    }
    void failuresStopOnlyWhenNoFixCanCome()
    {
        QFETCH(int, error);
        QFETCH(bool, keepsUpdating);
        LocationSource source;
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        QSignalSpy fixes(&source, &LocationSource::locationUpdated);
        source.startUpdatingLocation();
        gps->pushFailure(QGeoPositionInfoSource::Error(error));
        QCOMPARE(failures.count(), 1);
        const auto reported = failures.first().first().value<LocationError>();
        QCOMPARE(int(reported.code), error);
        QVERIFY(!reported.description.isEmpty());
        QCOMPARE(source.isUpdating(), keepsUpdating);
        gps->pushFix(kHall);
        QCOMPARE(fixes.count(), keepsUpdating ? 1 : 0);
    }

    // With services off a phone answers the start with an error, after the screen has set
    // itself up; a screen waiting for a fix would otherwise wait for ever.
    void servicesOffFailWithAccessErrorOnTheNextTurn()
    {
        LocationServices::shared()->setServicesEnabled(false);
        LocationSource source;
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        source.startUpdatingLocation();
        // The failure is queued rather than raised at once: none right after the start, one once
        // QTRY_COMPARE lets the event loop run. The feed is never started.
        QCOMPARE(failures.count(), 0);
        QTRY_COMPARE(failures.count(), 1);
        const auto error = failures.first().first().value<LocationError>();
        QCOMPARE(error.code, QGeoPositionInfoSource::AccessError);
        QVERIFY(!error.recoverySuggestion.isEmpty());
        QVERIFY(!source.isUpdating());
        QCOMPARE(gps->updatingCount(), 0);
    }

    void aStopBeforeTheNextTurnDropsTheQueuedFailure()
    {
        LocationServices::shared()->setServicesEnabled(false);
        LocationSource source;
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        source.startUpdatingLocation();
        // A stop before the event-loop turn cancels the queued failure. processEvents() runs that
        // turn to prove nothing arrives.
        source.stopUpdatingLocation();
        QCoreApplication::processEvents();
        QCOMPARE(failures.count(), 0);
    }

    void switchingServicesOffEndsRunningUpdates()
    {
        LocationSource running;
        LocationSource idle;
        QSignalSpy runningFailures(&running, &LocationSource::locationFailed);
        QSignalSpy idleFailures(&idle, &LocationSource::locationFailed);
        running.startUpdatingLocation();
        // Switching services off fails a running source at once, with no event-loop turn, and
        // releases the feed. An idle source gets no failure.
        LocationServices::shared()->setServicesEnabled(false);
        QCOMPARE(runningFailures.count(), 1);
        QCOMPARE(idleFailures.count(), 0);
        QVERIFY(!running.isUpdating());
        QCOMPARE(gps->updatingCount(), 0);
    }

    void noPositionSourceIsAnAccessFailure()
    {
        // A factory that yields no source is reported as an AccessError, also on a later turn of
        // the event loop.
        LocationServices::shared()->setSourceFactory([](QObject *) { return nullptr; });
        LocationSource source;
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        source.startUpdatingLocation();
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().value<LocationError>().code, QGeoPositionInfoSource::AccessError);
    }

    void updatesEndWithTheirOwner()
    {
        auto *screen = new QObject;
        auto *source = new LocationSource(screen);
        source->startUpdatingLocation();
        QCOMPARE(gps->updatingCount(), 1);
        // Deleting the parent deletes the source, which must release the feed. The push after that
        // must reach no source.
        delete screen;
        QCOMPARE(gps->updatingCount(), 0);
        gps->pushFix(kHall); // nobody left to hear it
    }

    // The replay named by "LocationNmeaFile" goes through Qt Positioning's NMEA reader.
    void nmeaLogReplaysThroughQtPositioning()
    {
        // With the factory cleared, the feed comes from the file named by the LocationNmeaFile
        // setting.
        LocationServices::shared()->setSourceFactory({});
        QTemporaryFile log;
        QVERIFY(log.open());
        // Two fixes one second apart, the second slightly further north.
        log.write(rmc(QStringLiteral("080000"), 31.8316, 117.3178));
        log.write(rmc(QStringLiteral("080001"), 31.8320, 117.3178));
        log.close();
        BuildSettings::setValue(QStringLiteral("LocationNmeaFile"), log.fileName());
        LocationSource source;
        QSignalSpy fixes(&source, &LocationSource::locationUpdated);
        source.startUpdatingLocation();
        // The replay is not immediate, so the check waits up to 5 s. Only the first fix is
        // checked, and it must lie within 1 m of the written position.
        QTRY_VERIFY_WITH_TIMEOUT(fixes.count() >= 1, 5000);
        const QGeoCoordinate first = fixes.first().first().value<QGeoPositionInfo>().coordinate();
        QVERIFY2(first.distanceTo(QGeoCoordinate(31.8316, 117.3178)) < 1, qPrintable(first.toString()));
    }

    void anUnreadableNmeaLogIsNoSource()
    {
        LocationServices::shared()->setSourceFactory({});
        // A file that cannot be read leaves no source, and this fails the same way a missing
        // factory result does.
        BuildSettings::setValue(QStringLiteral("LocationNmeaFile"), env->root() + QStringLiteral("/missing.nmea"));
        LocationSource source;
        QSignalSpy failures(&source, &LocationSource::locationFailed);
        source.startUpdatingLocation();
        QTRY_COMPARE(failures.count(), 1);
    }
};

QTEST_MAIN(TestLocationSource)
#include "tst_locationsource.moc"
