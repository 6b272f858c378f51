#pragma once

#include "core/WebPageBridge.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;

// The frame every app-server page is shown in: a title, the back item, a web view whose loads
// pass the screen's link rule, "json:" messages handed to the screen, the waiting indicator
// while a page loads, and the app's error page when a load fails. A screen states its page, its
// rule and what it does with a message. The first page of a run waits, under the waiting
// indicator, for the web engine's module, which is loaded once the screen has been drawn.
class ServerPageController : public ViewController {
    Q_OBJECT
public:
    // Null until the web engine is there.
    WebView *webView() const { return m_webWidget ? m_webView : nullptr; }
    // The exact text of the page loaded last, which the link rule compares requests with.
    QString webViewURL() const { return m_webViewURL; }
    WebPageBridge::Rule linkRule() const { return m_rule; }

    // webView:shouldStartLoadWithRequest:navigationType: — logs the URL, hands a message to the
    // screen (on the next pass of the event loop, out of the engine's call) and says whether the
    // web view may load it.
    bool shouldStartLoad(const QUrl &url);
    // A message the page sent: the whole link text, "json:" included. Screens read it with
    // WebPageBridge::messageObject or messageArray.
    virtual void handleBridgeMessage(const QString &url) { Q_UNUSED(url) }

    void backPage();

    // List pages: the tab strip over the web view, made on first use from buttonNames() with the
    // first tab chosen. Only the member's choice of another tab calls reloadDataByItem.
    SegmentedControl *segmentedControlView();
    QStringList buttonNames() const { return m_buttonNames; }
    virtual void reloadDataByItem(int index) { Q_UNUSED(index) }

    // The app's error page ("error", type "html") as a file: "file:" URLs pass every link rule.
    static QUrl errorPageURL();

Q_SIGNALS:
    // A load of the web view started or ended (with what the engine reports).
    void loadingChanged(WebView::LoadStatus status, const QUrl &url);

protected:
    explicit ServerPageController(WebPageBridge::Rule rule, QObject *parent = nullptr);

    // For viewDidLoad: the title, the back item, the green background of list and detail pages
    // (`green`), and the web view filling the view; screens add their own controls under it to
    // pageLayout(). A tabbed page keeps the 50 points above the web view for its tab strip.
    enum class Tabs { None, Strip };
    void setUpPage(const QString &title, bool green, Tabs tabs = Tabs::None);
    QVBoxLayout *pageLayout() const { return m_layout; }
    void setButtonNames(const QStringList &names) { m_buttonNames = names; }

    // The 50-point band under the web view that detail pages put their buttons on, on the
    // green background, laid out left to right.
    QHBoxLayout *addBottomBar();
    // A white button with a green title, as those bands hold.
    static QPushButton *makeBarButton(const QString &title, const QSize &size, QWidget *parent);
    // Two such buttons centred in the halves of the band, a white divider between them.
    void addTwoButtonBar(QPushButton *left, QPushButton *right);
    // Keeps `url` (built by ServerPageURL) as webViewURL and loads it; with `waiting` the
    // waiting indicator shows over the page until the load ends.
    void loadPage(const QString &url, bool waiting);
    // The waiting indicator over the page alone: the tabs and the bottom bar answer meanwhile.
    void showPageWaiting();
    void setWebViewURL(const QString &text) { m_webViewURL = text; }

private:
    void makeWebView();
    void pageLoadingChanged(WebView::LoadStatus status, const QUrl &url);

    WebPageBridge::Rule m_rule;
    QString m_webViewURL;
    // The web view fills the page area, which holds the waiting indicator.
    QPointer<QWidget> m_pageArea;
    QPointer<QWidget> m_webWidget;
    // The last page the link rule let the view load, and the last load that hid the view: the
    // end of that load alone brings the view back.
    QUrl m_accepted;
    QUrl m_latestLoad;
    WebView *m_webView = nullptr;
    // A load asked for before the engine was there, and whether the indicator up meanwhile is
    // the engine's own (gone with it) rather than one the screen asked for.
    bool m_loadPending = false;
    bool m_waitingForEngine = false;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_tabBand;
    QPointer<SegmentedControl> m_segmentedControl;
    QStringList m_buttonNames;
};
