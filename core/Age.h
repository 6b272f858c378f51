#pragma once

#include <QDate>
#include <QString>

// A member's age in whole years, as the profile pages and the application forms show it.
class Age {
public:
    // Whole years from `birthday` to `today`: a year counts only once its anniversary is
    // reached, and a 29 February birthday is reached on 1 March in other years. 0 for an
    // invalid date or a birthday after `today`.
    static int between(const QDate &birthday, const QDate &today);
    // The age today (on the app's clock) of a "yyyy-MM-dd" birthday; 0 when the text is not
    // such a date.
    static int fromBirthday(const QString &birthday);
    // Today's date on the app's clock (the injected Scheduler), in local time.
    static QDate today();
};
