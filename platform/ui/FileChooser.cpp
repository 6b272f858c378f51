#include "platform/ui/FileChooser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QRegularExpression>

namespace {
const QString kPortalTheme = QStringLiteral("xdgdesktopportal");

// Whether the desktop portal's chooser answered on the session bus; asked once, when first needed.
enum class Portal { Unknown, Asking, Present, Absent };
Portal g_portal = Portal::Unknown;

bool portalTheme()
{
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0) == kPortalTheme;
}

// A chooser matches patterns in the file system's case: "*.jpg" alone would hide a camera's
// "IMG_0001.JPG".
QString eitherCase(const QString &filter)
{
    static const QRegularExpression patterns(QStringLiteral("^(.*)\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patterns.match(filter);
    if (!match.hasMatch())
        return filter;
    QStringList both;
    for (const QString &pattern : match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        both.append(pattern.toLower());
        if (pattern.toUpper() != pattern.toLower())
            both.append(pattern.toUpper());
    }
    both.removeDuplicates();
    return match.captured(1) + QLatin1Char('(') + both.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Those waiting to hear that the portal answers, while the bus is asked.
struct Waiting {
    QPointer<QObject> context;
    std::function<void()> then;
};
QList<Waiting> &waiting()
{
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
    close();
}

void FileChooser::preferDesktopPortal()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        return;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool onDesktop = platform.isEmpty() ? qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                                              : platform.startsWith(QLatin1String("xcb")) || platform.startsWith(QLatin1String("wayland"));
    if (onDesktop)
        qputenv("QT_QPA_PLATFORMTHEME", kPortalTheme.toLatin1());
}

void FileChooser::whenAvailable(QObject *context, std::function<void()> then)
{
    // With the portal's theme every native dialog goes to the portal, which must be there.
    // Without a session bus there is none (and a call to it would never be answered).
    if (g_portal == Portal::Unknown && (!portalTheme() || !QDBusConnection::sessionBus().isConnected()))
        g_portal = Portal::Absent;
    if (g_portal == Portal::Absent)
        return;
    if (g_portal == Portal::Present) {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    waiting().append({context, std::move(then)});
    if (g_portal == Portal::Asking)
        return;
    g_portal = Portal::Asking;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
    auto *probe = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask));
    connect(probe, &QDBusPendingCallWatcher::finished, probe, [probe] {
        probe->deleteLater();
        g_portal = probe->isError() ? Portal::Absent : Portal::Present;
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
    return !path.isEmpty() && QDir(path).exists() ? path : QDir::homePath();
}

void FileChooser::open(const Request &request)
{
    close();
    if (g_portal != Portal::Present) {
        Q_EMIT cancelled();
        return;
    }
    auto *dialog = new QFileDialog(m_parent, request.title, request.folder);
    dialog->setObjectName(QStringLiteral("fileChooser"));
    // The filters' names say enough; their patterns, both cases of each, would fill the box.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList filters;
    for (const QString &filter : request.nameFilters)
        filters.append(eitherCase(filter));
    dialog->setNameFilters(filters);
    dialog->setDirectory(request.folder);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        close();
        Q_EMIT chosen(paths);
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        close();
        Q_EMIT cancelled();
    });
    m_dialog = dialog;
    // Not modal: the app's own page keeps answering beside it.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

void FileChooser::close()
{
    if (!m_dialog)
        return;
    QFileDialog *dialog = m_dialog;
    m_dialog = nullptr;
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    // It may be the dialog whose signal is being handled.
    dialog->deleteLater();
}
