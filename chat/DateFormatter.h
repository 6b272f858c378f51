#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Date texts from Unicode date patterns ("yyyy-MM-dd HH:mm", "ah:mm"), formatted by ICU in the
// device's locale and time zone. Tests put another locale and zone in place, as they do the clock.
// Safe on any thread once the device settings are in place.
class DateFormatter {
public:
    // An ICU locale id such as "en_US"; empty goes back to the system's.
    static void setDeviceLocale(const QString &localeId);
    // An IANA zone id such as "Asia/Shanghai"; empty goes back to the system's.
    static void setDeviceTimeZone(const QByteArray &zoneId);
    static QString deviceLocale();
    static QTimeZone deviceTimeZone();

    // The locale's own pattern for a skeleton ("j": the hour as the locale writes it).
    static QString dateFormatFromTemplate(const QString &skeleton);
    // The device prefers a 12-hour clock when its hour pattern has a day period.
    static bool prefersTwelveHourClock();

    // A new formatter on every call.
    static DateFormatter dateFormatter();
    static DateFormatter defaultDateFormatter();
    static DateFormatter dateFormatterWithFormat(const QString &pattern);

    QString dateFormat() const { return m_pattern; }
    void setDateFormat(const QString &pattern) { m_pattern = pattern; }
    // "" for an invalid date or a pattern ICU refuses.
    QString stringFromDate(const QDateTime &date) const;

private:
    explicit DateFormatter(const QString &pattern) : m_pattern(pattern) {}

    QString m_pattern;
};
