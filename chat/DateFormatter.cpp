#include "chat/DateFormatter.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {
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
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale()
{
    return icu::Locale(DateFormatter::deviceLocale().toLatin1().constData());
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
    return settings().locale.isEmpty() ? QLocale::system().name() : settings().locale;
}

QTimeZone DateFormatter::deviceTimeZone()
{
    QByteArray zone;
    {
        QMutexLocker lock(&settings().mutex);
        zone = settings().zone;
    }
    if (zone.isEmpty())
        return QTimeZone::systemTimeZone();
    const QTimeZone timeZone(zone);
    return timeZone.isValid() ? timeZone : QTimeZone::systemTimeZone();
}

QString DateFormatter::dateFormatFromTemplate(const QString &skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(), status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    return U_FAILURE(status) ? QString() : fromIcu(pattern);
}

bool DateFormatter::prefersTwelveHourClock()
{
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
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(m_pattern), icuLocale(), status);
    if (U_FAILURE(status))
        return {};
    const QByteArray zoneId = deviceTimeZone().id();
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    format.format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}
