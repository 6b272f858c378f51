/*
 * Tests reverse geocoding against the sample geography in three layers. First, the synchronous
 * `LocalReverseGeocoder::placemarksAt` is checked for naming a position or finding nothing there.
 * Next, the shared service's `reverseGeocode` is checked for answering later on the caller's
 * thread through a callback tied to a context object, for refusing bad coordinates with an error
 * and for staying silent once the context is deleted. Last come `SampleGeography::fromJson`
 * dropping malformed entries one by one and the `FakeReverseGeocoder` that queues requests until
 * the test answers them in order.
 */
#include "platform/maps/FakeReverseGeocoder.h"
#include "platform/maps/LocalReverseGeocoder.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/SampleGeography.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

// Naming positions from the sample geography, the answer's lifetime rules, and the fake the
// screens' tests drive.
class TestReverseGeocoder : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

private Q_SLOTS:
    // Qt Test calls `init` before and `cleanup` after every test function, so each test builds its
    // own `TestEnvironment` and the previous one is destroyed first.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    // The rows cover four cases: a point on a place, a point near one, a point nearer a road than
    // any place, and a point with neither nearby, where the city gives the name as well as the
    // locality.
    void namesPositions_data()
    {
        QTest::addColumn<QGeoCoordinate>("at");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locality");
        QTest::newRow("on a hall") << QGeoCoordinate(30.25961, 120.14812) << QStringLiteral("西湖牌友会馆") << QStringLiteral("杭州市");
        QTest::newRow("beside the Hefei hall")
            << QGeoCoordinate(31.8317, 117.3179) << QStringLiteral("庐州牌友会所") << QStringLiteral("合肥市");
        // Between places, 100 m off 曙光路: the road names it.
        QTest::newRow("between places") << QGeoCoordinate(30.2709, 120.1550) << QStringLiteral("曙光路") << QStringLiteral("杭州市");
        QTest::newRow("in a city, far from roads") << QGeoCoordinate(39.95, 116.40) << QStringLiteral("北京市") << QStringLiteral("北京市");
    }
    void namesPositions()
    {
        QFETCH(QGeoCoordinate, at);
        QFETCH(QString, name);
        QFETCH(QString, locality);
        // Called synchronously, with no context object or event loop involved.
        const QList<Placemark> marks = LocalReverseGeocoder::placemarksAt(at);
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.first().name, name);
        QCOMPARE(marks.first().locality, locality);
        // The placemark carries the queried position, not the coordinate of the place that named
        // it, so the "beside" row gets its own point back.
        QCOMPARE(marks.first().coordinate, at);
    }

    void farAwayIsNothing()
    {
        // Both points are valid coordinates, so the result must be an empty list rather than a
        // refusal; (-85, 180) sits on the longitude limit.
        QVERIFY(LocalReverseGeocoder::placemarksAt(QGeoCoordinate(0, -30)).isEmpty());
        QVERIFY(LocalReverseGeocoder::placemarksAt(QGeoCoordinate(-85, 180)).isEmpty());
    }

    void answersLaterOnTheCallingThread()
    {
        QObject context;
        QList<Placemark> got;
        // The sentinel tells "callback not run yet" apart from "run with an empty error", which is
        // how success is reported.
        QString error = QStringLiteral("unset");
        QThread *thread = nullptr;
        MapServices::shared()->reverseGeocoder()->reverseGeocode(
            QGeoCoordinate(30.25961, 120.14812), &context, [&](const QList<Placemark> &marks, const QString &e) {
                got = marks;
                error = e;
                thread = QThread::currentThread();
            });
        // Still unset right after the call, so the answer is never delivered from inside
        // `reverseGeocode`.
        QCOMPARE(error, QStringLiteral("unset"));
        // `QTRY_VERIFY` spins the event loop until the condition holds or its timeout expires.
        QTRY_VERIFY(error.isEmpty());
        QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().name, QStringLiteral("西湖牌友会馆"));
    }

    void refusedCoordinatesAnswerWithAnError_data()
    {
        QTest::addColumn<QGeoCoordinate>("at");
        QTest::newRow("invalid") << QGeoCoordinate();
        QTest::newRow("NaN") << QGeoCoordinate(qQNaN(), 120.0);
        QTest::newRow("latitude 91") << QGeoCoordinate(91, 120.0);
        QTest::newRow("longitude 181") << QGeoCoordinate(30, 181.0);
    }
    void refusedCoordinatesAnswerWithAnError()
    {
        QFETCH(QGeoCoordinate, at);
        QObject context;
        QString error;
        int calls = 0;
        // A failing `QVERIFY` inside the lambda only returns from the lambda, but Qt Test still
        // marks the row failed.
        MapServices::shared()->reverseGeocoder()->reverseGeocode(at, &context, [&](const QList<Placemark> &marks, const QString &e) {
            ++calls;
            error = e;
            QVERIFY(marks.isEmpty());
        });
        // Refused coordinates are also answered later, never inside the call.
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(error, ReverseGeocoder::refusedCoordinateError());
    }

    void noAnswerAfterTheContextIsGone()
    {
        int calls = 0;
        // One valid and one invalid coordinate, so both the normal answer path and the refusal
        // path are checked for dropping the callback.
        for (const QGeoCoordinate &at : {QGeoCoordinate(30.25961, 120.14812), QGeoCoordinate()}) {
            auto *context = new QObject;
            MapServices::shared()->reverseGeocoder()->reverseGeocode(at, context, [&](const QList<Placemark> &, const QString &) { ++calls; });
            // The context is deleted before any event is processed, so a queued answer finds its
            // context gone.
            delete context;
        }
        // `qWait` runs the event loop for 100 ms, giving any stray answer time to arrive.
        QTest::qWait(100);
        QCOMPARE(calls, 0);
    }

    void malformedGeographyIsSkipped()
    {
        // Unparsable text still yields an object, empty rather than null, since `roads()` is
        // called on it directly.
        QCOMPARE(SampleGeography::fromJson("not json")->roads().size(), 0);
        const auto geo = SampleGeography::fromJson(R"({
            "speeds": {"main": "fast", "street": 30},
            "roads": [{"name": "一路", "points": [[30, 120], [30, 120.01]]},
                      {"name": "", "points": [[30, 120], [30, 120.01]]},
                      {"name": "半路", "points": [[30, 120], ["x", 1]]},
                      {"name": "远路", "points": [[30, 120], [99, 120]]},
                      7],
            "places": [{"name": "甲", "lat": 30, "lon": 120}, {"name": "乙", "lat": "30", "lon": 120},
                       {"name": "丙", "lat": 30, "lon": 200}],
            "cities": {"name": "not a list"}})");
        // Only 一路 survives: the roads with an empty name, a non-numeric point, a latitude of 99
        // and the bare number 7 are each dropped. Of the places, only 甲 survives, because 乙 has a
        // string latitude and 丙 has longitude 200. `cities` is an object, not a list, so it yields
        // none.
        QCOMPARE(geo->roads().size(), 1);
        QCOMPARE(geo->places().size(), 1);
        QCOMPARE(geo->cities().size(), 0);
        // A non-numeric speed reads as 0.0 rather than failing the whole file.
        QCOMPARE(geo->drivingSpeed(QStringLiteral("main")), 0.0);
        QCOMPARE(geo->drivingSpeed(QStringLiteral("street")), 30.0);
    }

    void fakeRecordsAndAnswersInOrder()
    {
        auto *fake = new FakeReverseGeocoder;
        MapServices::shared()->setReverseGeocoder(fake);
        QCOMPARE(MapServices::shared()->reverseGeocoder(), fake);
        QObject keep;
        auto *gone = new QObject;
        QStringList heard;
        // Reduces each answer to one string: the error if there is one, else the first placemark's
        // name, or "-" for an empty list.
        auto record = [&heard](const QList<Placemark> &marks, const QString &error) {
            heard.append(error.isEmpty() ? (marks.isEmpty() ? QStringLiteral("-") : marks.first().name) : error);
        };
        fake->reverseGeocode(QGeoCoordinate(30, 120), &keep, record);
        fake->reverseGeocode(QGeoCoordinate(31, 117), gone, record);
        fake->reverseGeocode(QGeoCoordinate(32, 118), &keep, record);
        // Requests are recorded and held as soon as they are made; nothing is answered until the
        // test calls `answer` or `fail`.
        QCOMPARE(fake->requests().size(), 3);
        QCOMPARE(fake->pendingCount(), 3);
        QVERIFY(heard.isEmpty());
        delete gone;
        // Answers go to the oldest pending request first: 甲 goes to `keep`, 乙 to the deleted
        // `gone` (still `true`, but unheard), and "boom" to the third request. The final `answer`
        // finds nothing pending and returns `false`, leaving `heard` as 甲 then boom.
        QVERIFY(fake->answer({Placemark{QStringLiteral("甲"), QString(), {}}}));
        QVERIFY(fake->answer({Placemark{QStringLiteral("乙"), QString(), {}}}));
        QVERIFY(fake->fail(QStringLiteral("boom")));
        QVERIFY(!fake->answer({}));
        QCOMPARE(heard, (QStringList{QStringLiteral("甲"), QStringLiteral("boom")}));
    }
};

QTEST_MAIN(TestReverseGeocoder)
#include "tst_reversegeocoder.moc"
