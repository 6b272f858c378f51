#include "core/ServerPageController.h"

#include "core/AppConfig.h"
#include "core/AppUrlSchemes.h"
#include "core/FormStyle.h"
#include "core/ServerPageURL.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
// The engine asks its page before every navigation; the screen decides.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(ServerPageController *screen, QObject *parent)
        : QWebEnginePage(parent)
        , m_screen(screen)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_screen && m_screen->shouldStartLoad(url);
    }

private:
    QPointer<ServerPageController> m_screen;
};
} // namespace

ServerPageController::ServerPageController(WebPageBridge::Rule rule, QObject *parent)
    : ViewController(parent)
    , m_rule(rule)
{
}

QWebEngineView *ServerPageController::webView() const
{
    return m_webView;
}

QUrl ServerPageController::errorPageURL()
{
    const QString path = AppPaths::cachesPath() + QStringLiteral("/error.html");
    if (!QFile::exists(path)) {
        QFile resource(AppPaths::resourcePath(QStringLiteral("error"), QStringLiteral("html")));
        QSaveFile file(path);
        if (resource.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly) && file.write(resource.readAll()) >= 0)
            file.commit();
    }
    return QUrl::fromLocalFile(path);
}

void ServerPageController::setUpPage(const QString &title, bool green, Tabs tabs)
{
    setTitle(title);
    FormStyle::setUpScreen(this, green ? QStringLiteral("#009e6f") : QString(), [this] { backPage(); });

    AppUrlSchemes::installHandlers(QWebEngineProfile::defaultProfile());
    m_webView = new QWebEngineView(view());
    m_webView->setObjectName(QStringLiteral("webView"));
    auto *page = new FilteredPage(this, m_webView);
    page->setBackgroundColor(Qt::white);
    // A link of a scheme the engine does not know ("mailto:", "smb:") is never handed to the
    // desktop's handlers. A page whose rule dials "tel:" links sees the member's taps on them:
    // the rule takes them (and refuses the rest), so still nothing reaches the desktop directly.
    page->settings()->setUnknownUrlSchemePolicy(m_rule == WebPageBridge::Rule::LoadAllButMessages
                                                    ? QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction
                                                    : QWebEngineSettings::DisallowUnknownUrlSchemes);
    m_webView->setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &ServerPageController::loadingChanged);

    // The view already lies below the navigation bar: the web view fills what the screen's own
    // controls leave.
    m_layout = new QVBoxLayout(view());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (tabs == Tabs::Strip) {
        m_tabBand = new QWidget(view());
        m_tabBand->setObjectName(QStringLiteral("tabBand"));
        m_tabBand->setFixedHeight(50);
        auto *band = new QHBoxLayout(m_tabBand);
        band->setContentsMargins(10, 5, 10, 10);
        m_layout->addWidget(m_tabBand);
    }
    m_layout->addWidget(m_webView, 1);
}

SegmentedControl *ServerPageController::segmentedControlView()
{
    if (!m_segmentedControl && m_tabBand) {
        m_segmentedControl = new SegmentedControl(m_buttonNames, m_tabBand);
        m_segmentedControl->setColours(QColor(QStringLiteral("#009e6f")), Qt::white, 15);
        m_segmentedControl->setSelectedSegmentIndex(0);
        m_tabBand->layout()->addWidget(m_segmentedControl);
        connect(m_segmentedControl, &SegmentedControl::valueChanged, this, &ServerPageController::reloadDataByItem);
    }
    return m_segmentedControl;
}

QHBoxLayout *ServerPageController::addBottomBar()
{
    auto *bar = new QWidget(view());
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(50);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_layout->addWidget(bar);
    return row;
}

QPushButton *ServerPageController::makeBarButton(const QString &title, const QSize &size, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFixedSize(size);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                         " border-radius: 3px; font-size: 15px; }"
                                         "QPushButton:disabled { color: #8fd3bd; }"));
    return button;
}

void ServerPageController::addTwoButtonBar(QPushButton *left, QPushButton *right)
{
    QHBoxLayout *row = addBottomBar();
    auto *divider = new QWidget(row->parentWidget());
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: white;"));
    row->addStretch();
    row->addWidget(left);
    row->addStretch();
    row->addWidget(divider);
    row->addStretch();
    row->addWidget(right);
    row->addStretch();
}

void ServerPageController::loadPage(const QString &url, bool waiting)
{
    m_webViewURL = url;
    if (waiting)
        showPageWaiting();
    m_webView->load(QUrl(url, QUrl::StrictMode));
}

void ServerPageController::showPageWaiting()
{
    showHudInView(m_webView, QString());
}

bool ServerPageController::shouldStartLoad(const QUrl &url)
{
    const QString text = ServerPageURL::normalised(url);
    qDebug().noquote() << Format::string(QStringLiteral("===========str:%@"), ServerPageURL::forLog(text));
    switch (WebPageBridge::decide(text, m_webViewURL, m_rule, ServerPageURL::normalised(errorPageURL()))) {
    case WebPageBridge::Decision::Load:
        return true;
    case WebPageBridge::Decision::Message:
        // Out of the engine's call: the message may open screens or close this one.
        QMetaObject::invokeMethod(this, [this, text] { handleBridgeMessage(text); }, Qt::QueuedConnection);
        return false;
    case WebPageBridge::Decision::Dial: {
        // Only the number goes on, to the dialler that asks before it calls.
        const QString number = UrlOpener::dialableNumber(url.path(QUrl::FullyDecoded));
        if (!number.isEmpty())
            QMetaObject::invokeMethod(
                this, [number] { UrlOpener::shared()->openURL(QUrl(QStringLiteral("tel:") + number)); }, Qt::QueuedConnection);
        return false;
    }
    case WebPageBridge::Decision::Refuse:
        return false;
    }
    return false;
}

void ServerPageController::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        hideHud();
        m_webView->raise();
        // No text selection and no press-and-hold menu on the app's pages.
        m_webView->page()->runJavaScript(QStringLiteral("document.documentElement.style.webkitUserSelect='none';"));
        m_webView->page()->runJavaScript(QStringLiteral("document.documentElement.style.webkitTouchCallout='none';"));
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Cancelled by another load, or refused by the link rule: the page stays as it is.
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

void ServerPageController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
