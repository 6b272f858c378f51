#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The fixed lists the application forms choose from.
class CoopFormLists {
public:
    // "女", "男": the kept index "0" is female, "1" male.
    static QStringList genders();
    // A list of the "UserConfigInfo" resource, each entry as text; empty when missing.
    static QStringList configList(const QString &key);
    // "01:00" to "24:00", whole hours.
    static QStringList hours();
    // Each element's `key`, as text, in order (records from the server).
    static QStringList texts(const QVariantList &records, const QString &key);
};
