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

    // Keeps the app's files for the member alone: from now on every file the process makes is
    // 0600 and every folder 0700 (its file mode mask), the root is made 0700 at once, and what
    // an earlier version left under it is tightened the same way off the UI thread. Called at
    // start-up, once the root is known, before anything is written.
    static void makePrivate();
    // The tightening itself: group and others lose every right on `path` and all below it,
    // the owner keeps its own; symbolic links are left alone (not followed).
    static void tighten(const QString &path);

    // A file among the app's bundled resources ("error", "html" -> ":/resources/error.html").
    static QString resourcePath(const QString &name, const QString &type);
};
