#pragma once

#include <QString>

// Where the app keeps its files. Tests point the root at a temporary folder.
class AppPaths {
public:
    // The folder that holds documents/, library/ and caches/.
    static QString root();
    static void setRoot(const QString &path);

    // The member's documents folder (image cache, stores); created on demand.
    static QString documentsPath();
    // Small private files such as the user defaults.
    static QString libraryPath();
    static QString cachesPath();

    // A file among the app's bundled resources ("error", "html" -> ":/resources/error.html").
    static QString resourcePath(const QString &name, const QString &type);
};
