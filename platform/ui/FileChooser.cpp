/*
 * Opens the desktop portal's file chooser over the session bus and turns its asynchronous answer
 * into the chosen or cancelled signal. The shared g_portal records whether the portal answered a
 * single property read: whenAvailable() queues callers while that read is pending, and open()
 * refuses to start unless the portal was found present. open() builds the request's object path
 * from a random token and the bus's unique name, subscribes to its Response signal, then calls
 * OpenFile, and keeps that path in m_request as the mark of an open request. answered(), close()
 * and a failed call all end the request through forget(), which unsubscribes and clears the path.
 */
#include "platform/ui/FileChooser.h"

#include "platform/foundation/AppEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {
const QString kPortalTheme = QStringLiteral("xdgdesktopportal");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Whether the desktop portal's chooser answered on the session bus; asked once, when first needed.
enum class Portal { Unknown, Asking, Present, Absent };
// Moves from Unknown to Asking once, then to Present or Absent for good; without the portal theme
// or a connected bus, Unknown goes straight to Absent.
Portal g_portal = Portal::Unknown;

bool portalTheme()
{
    // Only the first colon-separated part counts, so "xdgdesktopportal:other" still selects the
    // portal.
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0) == kPortalTheme;
}

// One pattern of a filter as the portal takes it: 0 and a glob.
struct PortalPattern {
    uint kind = 0;
    QString glob;
};
// A named filter: (sa(us)).
struct PortalFilter {
    QString name;
    QList<PortalPattern> patterns;
};
} // namespace

Q_DECLARE_METATYPE(PortalPattern)
Q_DECLARE_METATYPE(PortalFilter)

namespace {
QDBusArgument &operator<<(QDBusArgument &argument, const PortalPattern &pattern)
{
    argument.beginStructure();
    argument << pattern.kind << pattern.glob;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalPattern &pattern)
{
    argument.beginStructure();
    argument >> pattern.kind >> pattern.glob;
    argument.endStructure();
    return argument;
}
QDBusArgument &operator<<(QDBusArgument &argument, const PortalFilter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.patterns;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalFilter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.patterns;
    argument.endStructure();
    return argument;
}

// "照片 (*.png *.jpg)" as the portal's filter, each pattern in either case: a chooser matches
// patterns in the file system's case, and "*.jpg" alone would hide a camera's "IMG_0001.JPG".
std::optional<PortalFilter> portalFilter(const QString &filter)
{
    // The greedy first group makes the last parenthesised group the patterns: "照片 (*.png *.jpg)"
    // gives the name "照片" and the patterns "*.png *.jpg"; a filter with no trailing parentheses
    // gives no filter, and open() leaves it out.
    static const QRegularExpression patterns(QStringLiteral("^(.*)\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patterns.match(filter);
    if (!match.hasMatch())
        return std::nullopt;
    PortalFilter made{match.captured(1).trimmed(), {}};
    QStringList globs;
    for (const QString &pattern : match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        globs << pattern.toLower() << pattern.toUpper();
    // "*.png *.jpg" yields "*.png", "*.PNG", "*.jpg" and "*.JPG"; a pattern with no letters, such
    // as "*", would otherwise appear twice.
    globs.removeDuplicates();
    for (const QString &glob : std::as_const(globs))
        made.patterns.append({0, glob});
    return made;
}

// Those waiting to hear that the portal answers, while the bus is asked.
struct Waiting {
    QPointer<QObject> context;
    std::function<void()> then;
};
QList<Waiting> &waiting()
{
    // Filled by whenAvailable() while the probe runs, and emptied in one swap when it finishes.
    static QList<Waiting> list;
    return list;
}
} // namespace

FileChooser::FileChooser(QWidget *parent)
    : QObject(parent)
    , m_parent(parent)
{
}

FileChooser::~FileChooser()
{
    // Takes the portal's window down with the chooser's owner, and emits no signal.
    close();
}

void FileChooser::preferDesktopPortal()
{
    // A theme that is already set, even to an empty value, is left as it stands.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        return;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // With no platform named, a desktop is inferred from an X11 or Wayland display variable;
    // otherwise only a platform name starting with "xcb" or "wayland" counts.
    const bool onDesktop = platform.isEmpty() ? qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                                              : platform.startsWith(QLatin1String("xcb")) || platform.startsWith(QLatin1String("wayland"));
    if (onDesktop)
        AppEnvironment::setForApp("QT_QPA_PLATFORMTHEME", kPortalTheme.toLatin1());
}

void FileChooser::whenAvailable(QObject *context, std::function<void()> then)
{
    // Only on a desktop session that goes through the portal, and only with a session bus to
    // ask (a call to one that is not there would never be answered).
    if (g_portal == Portal::Unknown && (!portalTheme() || !QDBusConnection::sessionBus().isConnected()))
        g_portal = Portal::Absent;
    if (g_portal == Portal::Absent)
        return;
    if (g_portal == Portal::Present) {
        // Queued even when the answer is known, so `then` never runs inside the caller's own call,
        // and Qt drops it if `context` is deleted first.
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    waiting().append({context, std::move(then)});
    // Each caller during the probe joins the list; only the first one starts the probe.
    if (g_portal == Portal::Asking)
        return;
    g_portal = Portal::Asking;
    QDBusMessage ask = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << kFileChooser << QStringLiteral("version");
    // Reading the FileChooser interface's version property serves as the probe: any error, a
    // missing service included, marks the portal absent.
    auto *probe = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask));
    connect(probe, &QDBusPendingCallWatcher::finished, probe, [probe] {
        probe->deleteLater();
        g_portal = probe->isError() ? Portal::Absent : Portal::Present;
        // The list is swapped out before the callbacks run, so a callback that calls
        // whenAvailable() again sees Present and gets a queued call instead of changing the list
        // being walked.
        const QList<Waiting> told = std::exchange(waiting(), {});
        for (const Waiting &each : told) {
            if (each.context && g_portal == Portal::Present)
                each.then();
        }
    });
}

QString FileChooser::folder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // A location Qt has no path for, or whose folder does not exist, falls back to the home
    // folder.
    return !path.isEmpty() && QDir(path).exists() ? path : QDir::homePath();
}

void FileChooser::open(const Request &request)
{
    // Ends any earlier request first, so one chooser holds at most one request and one
    // subscription.
    close();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (g_portal != Portal::Present || !bus.isConnected()) {
        Q_EMIT cancelled();
        return;
    }
    // Registered once per process, before the first filters are marshalled as a(sa(us)).
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalPattern>();
        qDBusRegisterMetaType<QList<PortalPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    Q_UNUSED(registered)

    // The request's object is known before the call, from the token it is given: its answer
    // cannot come before it is listened for.
    const QString token = QStringLiteral("velmora%1").arg(QRandomGenerator::global()->generate());
    // A unique name such as ":1.42" becomes "1_42": the leading colon is dropped and the dots are
    // replaced.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    m_request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // An empty service name accepts the signal from any sender on that path.
    bus.connect(QString(), m_request, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap)));

    QList<PortalFilter> filters;
    for (const QString &filter : request.nameFilters) {
        if (const std::optional<PortalFilter> made = portalFilter(filter))
            filters.append(*made);
    }
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), false},
                        {QStringLiteral("multiple"), request.multiple}};
    if (!filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.first()));
    }
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(request.folder).append('\0'));
    // The desktop places its window by the app's (an X11 window is named by its id).
    QString parentWindow;
    QWindow *window = m_parent ? m_parent->window()->windowHandle() : nullptr;
    // On other platforms the string stays empty, and the desktop places the chooser itself.
    if (window && QGuiApplication::platformName() == QLatin1String("xcb"))
        parentWindow = QStringLiteral("x11:%1").arg(window->winId(), 0, 16);

    QDBusMessage ask = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser, QStringLiteral("OpenFile"));
    ask << parentWindow << request.title << options;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    // The path is captured so that an error from an earlier request, since closed and replaced,
    // cannot cancel the new one.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, asked = m_request] {
        call->deleteLater();
        if (call->isError() && m_request == asked) {
            qWarning().noquote() << "the desktop portal's chooser did not open:" << call->error().message();
            forget();
            Q_EMIT cancelled();
        }
    });
}

void FileChooser::answered(uint response, const QVariantMap &results)
{
    // A Response that arrives after close() or a failed call is ignored.
    if (m_request.isEmpty())
        return;
    // Unsubscribes before emitting, so a slot that calls open() again starts from an empty
    // request.
    forget();
    QStringList paths;
    for (const QString &address : results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(address);
        // Addresses that are not local file URLs are dropped, and a success with none left is
        // reported as cancelled.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (response == 0 && !paths.isEmpty())
        Q_EMIT chosen(paths);
    else
        Q_EMIT cancelled();
}

void FileChooser::close()
{
    if (m_request.isEmpty())
        return;
    // Copied because forget() clears m_request before the Close call needs it.
    const QString request = m_request;
    forget();
    // The portal's window goes with the request.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(kPortalService, request, kRequest, QStringLiteral("Close")));
}

void FileChooser::forget()
{
    // Uses the same arguments as the subscription in open(), so that Qt finds and removes that
    // subscription.
    QDBusConnection::sessionBus().disconnect(QString(), m_request, kRequest, QStringLiteral("Response"), this,
                                             SLOT(answered(uint, QVariantMap)));
    m_request.clear();
}
