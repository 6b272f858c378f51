#pragma once

#include <QString>
#include <QVariantMap>

// Settings fixed for a build or an installation: hosts and service keys.
// Read at run time from a JSON settings file and the environment, never compiled in,
// so no secret ships with the code.
//
// Lookup order for a key: the environment variable "VELMORA_<KEY>" (key upper-cased),
// then the file named by VELMORA_SETTINGS, then "<config>/velmora/settings.json".
class BuildSettings {
public:
    static QString value(const QString &key, const QString &fallback = {});
    static bool isSet(const QString &key);

    // Tests and the sample run set values directly; they win over the file and environment.
    static void setValue(const QString &key, const QString &value);
    static void reset();

    static QString appServerHost();
    static QString versionServiceHost();

    // Where the app server and the version service are reached: scheme + "://" + host + "/".
    // The scheme is "https" (its certificate checked) unless the setting "ServerScheme" says
    // "http"; plain http to a host other than this machine is logged once as a warning.
    static QString appServerRoot();
    static QString versionServiceRoot();
    static QString serverScheme(const QString &host);

private:
    static QVariantMap &overrides();
    static const QVariantMap &fileValues();
};
