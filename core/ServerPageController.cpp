#include "core/ServerPageController.h"

#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/ServerPageURL.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/WebEngineModule.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
ServerPageController::ServerPageController(WebPageBridge::Rule rule, QObject *parent)
    : ViewController(parent)
    , m_rule(rule)
{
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
    m_pageArea = new QWidget(view());
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setStyleSheet(QStringLiteral("#pageArea { background: white; }"));
    auto *area = new QVBoxLayout(m_pageArea);
    area->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_pageArea, 1);

    if (WebEngineModule::isLoaded()) {
        makeWebView();
        return;
    }
    // Loading the engine holds the UI thread for a moment: the member sees the screen and its
    // waiting indicator first.
    showHudInView(m_pageArea, QString());
    m_waitingForEngine = true;
    FirstFrame::then(view(), this, [this] { makeWebView(); });
}

void ServerPageController::makeWebView()
{
    WebEngine *engine = WebEngineModule::shared();
    if (!engine) {
        hideHud();
        showHint(QStringLiteral("网页无法打开"));
        return;
    }
    // The page may call back after the screen is gone, until the view goes with its widget.
    const QPointer<ServerPageController> screen(this);
    WebEngine::Delegate delegate;
    delegate.shouldStartLoad = [screen](const QUrl &url) { return screen && screen->shouldStartLoad(url); };
    delegate.loadingChanged = [screen](WebView::LoadStatus status, const QUrl &url) {
        if (screen)
            screen->pageLoadingChanged(status, url);
    };
    // A page whose rule dials "tel:" links sees the member's taps on them: the rule takes them
    // (and refuses the rest), so still nothing reaches the desktop directly.
    m_webView = engine->makeView(m_pageArea,
                                 m_rule == WebPageBridge::Rule::LoadAllButMessages ? WebEngine::UnknownSchemes::FromUserInteraction
                                                                                    : WebEngine::UnknownSchemes::Refused,
                                 delegate);
    m_webWidget = m_webView->widget();
    m_webWidget->setObjectName(QStringLiteral("webView"));
    m_pageArea->layout()->addWidget(m_webWidget);
    if (m_waitingForEngine) {
        m_waitingForEngine = false;
        hideHud();
    } else if (HUD()) {
        HUD()->raise();
    }
    if (m_loadPending) {
        m_loadPending = false;
        m_webView->load(QUrl(m_webViewURL, QUrl::StrictMode));
    }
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
    if (WebView *web = webView())
        web->load(QUrl(url, QUrl::StrictMode));
    else
        m_loadPending = true;
}

void ServerPageController::showPageWaiting()
{
    // From now on the indicator is the screen's, and stays until its load ends.
    m_waitingForEngine = false;
    showHudInView(m_pageArea, QString());
}

bool ServerPageController::shouldStartLoad(const QUrl &url)
{
    const QString text = ServerPageURL::normalised(url);
    qDebug().noquote() << Format::string(QStringLiteral("===========str:%@"), ServerPageURL::forLog(text));
    switch (WebPageBridge::decide(text, m_webViewURL, m_rule, ServerPageURL::normalised(errorPageURL()))) {
    case WebPageBridge::Decision::Load:
        m_accepted = url;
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

void ServerPageController::pageLoadingChanged(WebView::LoadStatus status, const QUrl &url)
{
    switch (status) {
    case WebView::LoadStatus::Started:
        // A page the view goes on to load stays out of sight until the load's outcome is known:
        // a server's own error body (a bare 404 text) is committed and could be drawn before the
        // failure is reported, and the app's error page takes its place. A link the page keeps
        // (refused, or a message to the app) leaves the page as it is, in sight and answering.
        if (url == m_accepted) {
            m_webWidget->hide();
            m_latestLoad = url;
        }
        break;
    case WebView::LoadStatus::Succeeded:
        hideHud();
        m_webWidget->show();
        m_pageArea->raise();
        // No text selection and no press-and-hold menu on the app's pages.
        m_webView->runJavaScript(QStringLiteral("document.documentElement.style.webkitUserSelect='none';"));
        m_webView->runJavaScript(QStringLiteral("document.documentElement.style.webkitTouchCallout='none';"));
        break;
    case WebView::LoadStatus::Stopped:
        // Cancelled by another load, or refused by the link rule: the page stays as it is, and
        // shows again unless a later load, still under way, is what cancelled this one.
        hideHud();
        if (url == m_latestLoad)
            m_webWidget->show();
        break;
    case WebView::LoadStatus::Failed:
        hideHud();
        // Never again for the error page itself, which would loop; it shows once it has loaded.
        if (url != errorPageURL())
            m_webView->load(errorPageURL());
        else
            m_webWidget->show();
        break;
    }
    Q_EMIT loadingChanged(status, url);
}

void ServerPageController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
