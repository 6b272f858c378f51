#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QUrl>

class QWebEngineLoadingInfo;
class QWebEngineView;

// One service agreement of the app server, shown by title and page path in a web view and left
// through the back button. The page has no bridge to native screens: only the page itself and
// "file:" URLs load; every other link, "json:" links included, is refused unread.
class Coop_ApplyAgreementController : public ViewController {
    Q_OBJECT
public:
    explicit Coop_ApplyAgreementController(QObject *parent = nullptr);

    QString webViewTitle() const { return m_webViewTitle; }
    void setWebViewTitle(const QString &title) { m_webViewTitle = title; }
    // A page path below the app server's base URL ("fwxy/user.jsp"); once the view has loaded,
    // the whole escaped URL the link rule compares with.
    QString webViewURL() const { return m_webViewURL; }
    void setWebViewURL(const QString &path) { m_webViewURL = path; }

    QWebEngineView *webView() const;
    void backPage();

    // The app's own page shown when a load fails.
    static QUrl errorPageURL();

protected:
    void viewDidLoad() override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);

    QString m_webViewTitle;
    QString m_webViewURL;
    QPointer<QWebEngineView> m_webView;
};
