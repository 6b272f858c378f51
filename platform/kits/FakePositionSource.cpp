/*
 * Installs a source factory on LocationServices that makes a Feed for each new position source and
 * keeps a weak pointer to it. pushFix and pushFailure go to every live feed through these
 * pointers. Feeds pass on only what arrives while they are updating.
 */
#include "platform/kits/FakePositionSource.h"

#include "platform/kits/LocationServices.h"

#include <QGeoPositionInfo>

// One source's view of the fake: Qt's position source interface, fed by the test.
class FakePositionSource::Feed : public QGeoPositionInfoSource {
public:
    explicit Feed(QObject *parent)
        : QGeoPositionInfoSource(parent)
    {
    }

    void push(const QGeoPositionInfo &fix)
    {
        // A fix pushed while stopped is dropped, not queued, and leaves lastKnownPosition
        // unchanged.
        if (!m_updating)
            return;
        m_last = fix;
        Q_EMIT positionUpdated(fix);
    }
    void pushError(Error error)
    {
        if (!m_updating)
            return;
        m_error = error;
        Q_EMIT errorOccurred(error);
    }
    bool updating() const { return m_updating; }

    QGeoPositionInfo lastKnownPosition(bool) const override { return m_last; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { m_updating = true; }
    void stopUpdates() override { m_updating = false; }
    // Like startUpdates, it leaves the feed updating until stopUpdates is called.
    void requestUpdate(int) override { m_updating = true; }

private:
    QGeoPositionInfo m_last;
    Error m_error = NoError;
    bool m_updating = false;
};

FakePositionSource *FakePositionSource::install()
{
    LocationServices *services = LocationServices::shared();
    auto *fake = new FakePositionSource(services);
    QPointer<FakePositionSource> guard(fake);
    // The guard makes the factory return nullptr once the fake has been destroyed.
    services->setSourceFactory([guard](QObject *parent) -> QGeoPositionInfoSource * {
        if (!guard)
            return nullptr;
        // Drops the entries of feeds already destroyed, so the list does not grow with dead
        // entries.
        guard->m_feeds.removeAll(nullptr);
        auto *feed = new Feed(parent);
        guard->m_feeds.append(feed);
        return feed;
    });
    return fake;
}

void FakePositionSource::pushFix(const QGeoCoordinate &coordinate, const QDateTime &timestamp)
{
    // An invalid timestamp, which is the default, becomes the current UTC time.
    const QGeoPositionInfo fix(coordinate, timestamp.isValid() ? timestamp : QDateTime::currentDateTimeUtc());
    // A copy: a listener may start or end sources while it hears the fix.
    const auto feeds = m_feeds;
    for (const QPointer<Feed> &feed : feeds)
        if (feed)
            feed->push(fix);
}

void FakePositionSource::pushFailure(QGeoPositionInfoSource::Error error)
{
    const auto feeds = m_feeds;
    for (const QPointer<Feed> &feed : feeds)
        if (feed)
            feed->pushError(error);
}

int FakePositionSource::updatingCount() const
{
    int count = 0;
    // Null entries for destroyed feeds add nothing.
    for (const QPointer<Feed> &feed : m_feeds)
        count += feed && feed->updating() ? 1 : 0;
    return count;
}
