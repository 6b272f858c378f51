#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The URLs of the app server's pages, escaped once into the exact text that is loaded and that
// the link rule compares the engine's requests with. Every form starts at ServerBaseURL.
class ServerPageURL {
public:
    ServerPageURL() = delete;

    using Query = QList<QPair<QString, QString>>;

    // path + "?v=" + the parameters as pretty-printed JSON text, escaped as one query value.
    static QString jsonForm(const QString &path, const QVariantMap &parameters);
    // path + "?" + key=value pairs, each value escaped as one query value.
    static QString queryForm(const QString &path, const Query &query);
    // A path that already holds its query, escaped as a whole URL.
    static QString pathForm(const QString &pathWithQuery);
    // `url` for the console: its query's personal values (a searched name, say) masked.
    static QString forLog(const QString &url);

    // The app server's site: its scheme and host, nothing after.
    static QString siteRoot();

    // `text` as a whole URL: UTF-8 bytes other than letters, digits, "-._~", the delimiters
    // ":/?=&" and existing "%XX" escapes are percent-encoded, so the text is loaded unchanged.
    static QString escaped(const QString &text);
    // `url` as the web engine gives it back: host in lower case, no default port, "/" for an
    // empty path, fully encoded.
    static QString normalised(const QUrl &url);

    // "areName": the current city, put in only when one is stored.
    static void addCity(QVariantMap &parameters);
};
