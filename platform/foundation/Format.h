#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// The system's printf-style texts ("%@", "%d", "%0.2f", "%%"...), filled from QVariants.
// "%@" describes its value: texts as they are, numbers without a trailing ".0" (200 -> "200"),
// booleans as "1"/"0", nothing as "(null)", maps and lists as compact JSON.
class Format {
public:
    static QString string(const QString &format, const QVariantList &args);

    template<typename... Args>
    static QString string(const QString &format, const Args &...args)
    {
        return string(format, QVariantList{QVariant::fromValue(args)...});
    }

    static QString describe(const QVariant &value);
};
