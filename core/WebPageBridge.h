#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// How a server page talks to its screen: a link "json:" + percent-encoded JSON is a message for
// the screen, never a page to load. Each screen's rule decides what its web view may load.
class WebPageBridge {
public:
    WebPageBridge() = delete;

    enum class Rule {
        // The page itself and the app's error page load; "json:" links are messages; all else
        // is refused.
        Messages,
        // As Messages, but "json:" links are refused unread.
        RefuseMessages,
        // Everything loads, "json:" links included (the website page), but local content.
        LoadAll,
        // Every web page loads (http, https) and the error page; "tel:" links go to the dialler;
        // "json:" links and other schemes are refused unread.
        LoadAllButMessages,
    };
    enum class Decision { Load, Message, Dial, Refuse };

    // `url` is the text of the requested URL, `pageURL` the text the screen loaded and
    // `errorPageURL` the text of the app's own error page, the one local file a page may show.
    // Under every rule any other "file:" URL, and "data:" and "javascript:" URLs, are refused.
    static Decision decide(const QString &url, const QString &pageURL, Rule rule, const QString &errorPageURL);
    static bool isMessage(const QString &url);
    // The JSON text of a message: from the sixth character on, percent-encoding undone (UTF-8).
    static QString messageText(const QString &url);
    // The message as an object; empty when it is none (malformed text included), so every key
    // read from it is missing.
    static QVariantMap messageObject(const QString &url);
    // The message as an array (the form of the teacher detail page); empty when it is none.
    static QVariantList messageArray(const QString &url);
    // A value of a message as the text handed on: JSON numbers as written (19.9 stays "19.9",
    // 12 stays "12"); missing and null values are empty.
    static QString text(const QVariantMap &record, const QString &key);
    static bool has(const QVariantMap &record, const QString &key);
};
