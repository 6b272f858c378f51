#pragma once

#include <QString>

// Texts looked up by key in the app's translation tables (Qt Linguist ids).
// A key with no translation shows the key itself.
class Localization {
public:
    static QString text(const char *key);
    static QString text(const QString &key);
    // Loads the table for the system locale from the app's resources (Chinese when there is
    // none for it); safe to call again.
    static void install();
};
