#include "member/Coop_ApplyAgreementController.h"

#include "app/AppConfig.h"
#include "app/AppServer.h"
#include "member/AppUrlSchemes.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
// The link rule: the agreement itself, the app's error page and "file:" URLs load; nothing else.
class AgreementPage : public QWebEnginePage {
public:
    AgreementPage(const QString &pageURL, QObject *parent)
        : QWebEnginePage(parent)
        , m_pageURL(pageURL)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString text = url.toString(QUrl::FullyEncoded);
        qDebug().noquote() << Format::string(QStringLiteral("===========str:%@"), text);
        return text.startsWith(QLatin1String("file:")) || text == m_pageURL
            || url == Coop_ApplyAgreementController::errorPageURL();
    }

private:
    QString m_pageURL;
};
} // namespace

Coop_ApplyAgreementController::Coop_ApplyAgreementController(QObject *parent)
    : ViewController(parent)
{
}

QWebEngineView *Coop_ApplyAgreementController::webView() const
{
    return m_webView;
}

QUrl Coop_ApplyAgreementController::errorPageURL()
{
    return QUrl(QStringLiteral("qrc") + AppPaths::resourcePath(QStringLiteral("error"), QStringLiteral("html")));
}

void Coop_ApplyAgreementController::viewDidLoad()
{
    setTitle(m_webViewTitle);
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, AppConfig::colorWithHexString(QStringLiteral("#009e6f")));
    view()->setPalette(palette);
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    // Joined before escaping, so a path with Chinese text loads too.
    m_webViewURL = AppServer::urlForPath(m_webViewURL).toString(QUrl::FullyEncoded);

    // The view already lies below the navigation bar: the web view fills it.
    m_webView = new QWebEngineView(view());
    AppUrlSchemes::installHandlers(QWebEngineProfile::defaultProfile());
    auto *page = new AgreementPage(m_webViewURL, m_webView);
    page->setBackgroundColor(Qt::white);
    m_webView->setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &Coop_ApplyAgreementController::loadingChanged);
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    m_webView->load(QUrl(m_webViewURL, QUrl::StrictMode));
    showHudInView(view(), QString());
}

void Coop_ApplyAgreementController::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        hideHud();
        m_webView->page()->runJavaScript(QStringLiteral("document.documentElement.style.webkitUserSelect='none';"));
        m_webView->page()->runJavaScript(QStringLiteral("document.documentElement.style.webkitTouchCallout='none';"));
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Cancelled, or a link the rule refused: the page stays as it is.
        hideHud();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        hideHud();
        // Never again for the error page itself, which would loop.
        if (info.url() != errorPageURL())
            m_webView->load(errorPageURL());
        return;
    }
}

void Coop_ApplyAgreementController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
