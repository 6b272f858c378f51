#pragma once

#include <QString>
#include <QStringList>

// The app's recent log, kept in memory so the member can hand it over ("upload log"): a Qt
// message handler keeps the last lines and passes every message on to the handler it
// replaced. Values of password-like keys are masked before either sees them, so a slip
// elsewhere ends up neither in an exported log nor on the console. Messages may come from any
// thread.
class LogKeeper {
public:
    static constexpr qsizetype kMaximumLines = 2000;
    static constexpr qsizetype kMaximumLineLength = 1000;

    // Starts keeping; a second call changes nothing.
    static void install();
    // Stops keeping and puts the previous handler back (tests).
    static void uninstall();
    static bool isInstalled();

    // Oldest first, at most kMaximumLines.
    static QStringList recentLines();
    static void clear();

    // `line` with the values of secret-looking keys ("password", "passWord", "pwd", "token",
    // "secret", "key") replaced by "***".
    static QString redacted(const QString &line);
};
