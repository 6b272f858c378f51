#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// The environment variables main sets for the app alone (how Qt draws, themes and plays media
// for it), and the member's own environment for the programs the app starts: each such variable
// reaches them as the member had it, or not at all where he had none.
class AppEnvironment {
public:
    AppEnvironment() = delete;

    // Gives `name` the value `value` in this process, remembering the member's own. Only before
    // any thread starts: another thread's getenv may read the environment as it changes.
    static void setForApp(const char *name, const QByteArray &value);
    // This process's environment with what setForApp changed put back as the member had it.
    static QProcessEnvironment forChildren();
};
