#pragma once

class QWebEngineProfile;

// The URL scheme of the app's own in server pages: "json:" links call back into their screen.
// The web engine must know the scheme before the application object exists, and each profile
// needs a handler for it; otherwise such links end on a blank "blocked" page instead of
// reaching the page's link rule.
class AppUrlSchemes {
public:
    AppUrlSchemes() = delete;

    // Before the QApplication is made; later calls do nothing.
    static void registerSchemes();
    // Once per profile is enough; the handler refuses every load, as the link rules decide.
    static void installHandlers(QWebEngineProfile *profile);
};
