#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

// A web page's view as the screens see it. The web engine behind it (Qt WebEngine, with Qt
// Quick and the GL stack) is the largest part of the app, so it lives in a module of its own,
// platform/webengine, which WebEngineModule loads when the first page opens: nothing of it is in
// memory before. Header only, and no QObject of ours crosses the module's edge: the module
// links none of the app's libraries.
class WebView {
public:
    enum class LoadStatus { Started, Succeeded, Stopped, Failed };

    virtual ~WebView() = default;

    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // `result` gets the script's value, on the UI thread, unless the view is gone by then.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> result = {}) = 0;
};

// What the module makes web views with.
class WebEngine {
public:
    // What the view asks and tells the screen that made it.
    struct Delegate {
        // Before every navigation, the page's own first load included: whether it may load.
        std::function<bool(const QUrl &url)> shouldStartLoad;
        std::function<void(WebView::LoadStatus status, const QUrl &url)> loadingChanged;
    };
    // A link of a scheme the engine does not know ("mailto:", "tel:") is never handed to the
    // desktop; with `FromUserInteraction` the member's taps on one reach shouldStartLoad.
    enum class UnknownSchemes { Refused, FromUserInteraction };

    virtual ~WebEngine() = default;

    // Whether GL here runs on a GPU: without a render node (or when told to) Mesa draws GL on
    // the CPU, with LLVM, and the pages are drawn in software instead (WebEngineModule leaves
    // the windowing system's GL out at start, the module draws them so).
    static bool hasGpu()
    {
        if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE"))
            return false;
        return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    }

    // A view inside `parent` on a white page: its widget() is a child of `parent` and the view
    // goes with it.
    virtual WebView *makeView(QWidget *parent, UnknownSchemes unknownSchemes, Delegate delegate) = 0;
};

#define VELMORA_WEBENGINE_IID "org.velmora.WebEngine/1"
Q_DECLARE_INTERFACE(WebEngine, VELMORA_WEBENGINE_IID)
