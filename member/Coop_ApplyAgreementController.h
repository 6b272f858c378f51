#pragma once

#include "core/ServerPageController.h"

#include <QString>

// One service agreement of the app server, shown by title and page path in a web view and left
// through the back button. The page has no bridge to native screens: only the page itself and
// "file:" URLs load; every other link, "json:" links included, is refused unread.
class Coop_ApplyAgreementController : public ServerPageController {
    Q_OBJECT
public:
    explicit Coop_ApplyAgreementController(QObject *parent = nullptr);

    QString webViewTitle() const { return m_webViewTitle; }
    void setWebViewTitle(const QString &title) { m_webViewTitle = title; }
    // A page path below the app server's base URL ("fwxy/user.jsp"); once the view has loaded,
    // webViewURL() is the whole escaped URL the link rule compares with.
    using ServerPageController::setWebViewURL;

protected:
    void viewDidLoad() override;

private:
    QString m_webViewTitle;
};
