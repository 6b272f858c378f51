/*
 * Formats dates with ICU in a device locale and time zone that tests can replace. Both settings
 * sit in one mutex-guarded record and are read afresh on every call, so a change applies to the
 * next text. Skeleton-to-pattern results and ICU SimpleDateFormat objects are cached app-wide
 * under a second lock. Pattern keys combine locale and skeleton; formatter keys combine locale,
 * zone and pattern. Each cache is emptied whole once it holds 64 entries.
 */
#include "chat/DateFormatter.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {
// An empty field means the system's own value is used.
struct DeviceSettings {
    QMutex mutex;
    QString locale;
    QByteArray zone;
};

DeviceSettings &settings()
{
    static DeviceSettings instance;
    return instance;
}

icu::UnicodeString toIcu(const QString &text)
{
    // Both sides store UTF-16, so the buffer is handed over with its length and nothing is
    // converted.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QString &localeId)
{
    return icu::Locale(localeId.toLatin1().constData());
}

// ICU's pattern generator and formatters load locale data when made: far too slow to make one
// per text (a page of chat rows asks for dozens, on a worker that lives as long as its screen).
// They are made once per app and used under one lock, as an ICU formatter is not to be used
// by two threads at once.
struct IcuCache {
    static constexpr int kLimit = 64;
    QMutex mutex;
    QHash<QString, QString> patterns; // locale, skeleton
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats; // locale, zone, pattern

    template<typename Value>
    static void makeRoom(QHash<QString, Value> &hash)
    {
        // Called just before an insert: at 64 entries everything is dropped, so after the insert
        // the cache holds 1 and never more than 64.
        if (hash.size() >= kLimit)
            hash.clear();
    }
};

IcuCache &icuCache()
{
    static IcuCache cache;
    return cache;
}
} // namespace

void DateFormatter::setDeviceLocale(const QString &localeId)
{
    QMutexLocker lock(&settings().mutex);
    settings().locale = localeId;
}

void DateFormatter::setDeviceTimeZone(const QByteArray &zoneId)
{
    QMutexLocker lock(&settings().mutex);
    settings().zone = zoneId;
}

QString DateFormatter::deviceLocale()
{
    QMutexLocker lock(&settings().mutex);
    // An empty setting falls back to the system locale's name, such as "en_US".
    return settings().locale.isEmpty() ? QLocale::system().name() : settings().locale;
}

QTimeZone DateFormatter::deviceTimeZone()
{
    QByteArray zone;
    {
        QMutexLocker lock(&settings().mutex);
        // Only the id is copied under the lock; the QTimeZone is built after the lock is released.
        zone = settings().zone;
    }
    if (zone.isEmpty())
        return QTimeZone::systemTimeZone();
    const QTimeZone timeZone(zone);
    // An id Qt does not know is treated like an empty one.
    return timeZone.isValid() ? timeZone : QTimeZone::systemTimeZone();
}

QString DateFormatter::dateFormatFromTemplate(const QString &skeleton)
{
    const QString localeId = deviceLocale();
    const QString key = localeId + QLatin1Char('\n') + skeleton;
    // The lock is held while the generator is made, so ICU generators are never created or used by
    // two threads at once.
    QMutexLocker lock(&icuCache().mutex);
    QHash<QString, QString> &patterns = icuCache().patterns;
    if (const auto known = patterns.constFind(key); known != patterns.cend())
        return *known;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(localeId), status));
    // A failure returns an empty pattern and nothing is cached, so the next call tries again.
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    IcuCache::makeRoom(patterns);
    return *patterns.insert(key, fromIcu(pattern));
}

bool DateFormatter::prefersTwelveHourClock()
{
    // The "j" skeleton asks for the locale's preferred hour, and 'a' is the day-period field: an
    // "h a" pattern gives true and "HH" gives false.
    return dateFormatFromTemplate(QStringLiteral("j")).contains(QLatin1Char('a'));
}

DateFormatter DateFormatter::dateFormatter()
{
    return DateFormatter(QString());
}

DateFormatter DateFormatter::defaultDateFormatter()
{
    return DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

DateFormatter DateFormatter::dateFormatterWithFormat(const QString &pattern)
{
    return DateFormatter(pattern);
}

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    const QString localeId = deviceLocale();
    const QByteArray zoneId = deviceTimeZone().id();
    // The zone is part of the key, so changing the device zone makes a new formatter instead of
    // reusing one set to the old zone.
    const QString key = localeId + QLatin1Char('\n') + QString::fromLatin1(zoneId) + QLatin1Char('\n') + m_pattern;
    QMutexLocker lock(&icuCache().mutex);
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> &formats = icuCache().formats;
    std::shared_ptr<icu::SimpleDateFormat> format = formats.value(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        // A pattern ICU refuses returns "" and is not cached.
        format = std::make_shared<icu::SimpleDateFormat>(toIcu(m_pattern), icuLocale(localeId), status);
        if (U_FAILURE(status))
            return {};
        // The formatter takes ownership of the zone; zoneId comes from deviceTimeZone(), which
        // always returns a zone Qt accepts as valid.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
        IcuCache::makeRoom(formats);
        formats.insert(key, format);
    }
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch does; formatting stays under
    // the lock because a formatter must not serve two threads at once.
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}
