#pragma once

#include <QString>

// Whether the desktop names an application for links of a scheme ("sms", "geo"). On a freedesktop
// desktop the launcher Qt hands links to (xdg-open) starts whatever it is asked and falls back to
// a web browser, so that it started says nothing: the desktop's associations for
// "x-scheme-handler/<scheme>" are read instead (mimeapps.list and mimeinfo.cache, in the XDG
// config and data directories). Elsewhere the system reports itself whether it opened a link.
class SchemeHandlers {
public:
    SchemeHandlers() = delete;

    static bool desktopHandles(const QString &scheme);
};
