#pragma once

#include <QString>

// Texts looked up by key in the app's translation tables (Qt Linguist ids).
// A key with no translation shows the key itself.
class Localization {
public:
    static QString text(const char *key);
    static QString text(const QString &key);
    // Loads the table for the system locale from the app's resources (Chinese when there is
    // none for it) and Qt's own texts in the same language, which also becomes the default
    // locale; safe to call again.
    static void install();
};
