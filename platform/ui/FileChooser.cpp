#include "platform/ui/FileChooser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QRegularExpression>
#include <QTreeView>

namespace {
const QString kPortalTheme = QStringLiteral("xdgdesktopportal");

// Whether the desktop portal answered on the session bus; asked once, when first needed.
enum class Portal { Unknown, Present, Absent };
Portal g_portal = Portal::Unknown;

bool portalTheme()
{
    return qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0) == kPortalTheme;
}

// Qt's dialog matches patterns in the file system's case: "*.jpg" alone would hide a camera's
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
// Qt's dialog writes a file's date in the system's locale, which need not be the app's language.
class LocalDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && index.column() == kDateColumn && files)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

    static constexpr int kDateColumn = 3;
};

// The list of files as a member reads it: the name takes the room the size, kind and date leave,
// which are shown whole (Qt's fixed widths cut them to "13....KiB", "JPE...age").
void layOutColumns(QFileDialog *dialog)
{
    dialog->setProxyModel(new LocalDates(dialog));
    auto *details = dialog->findChild<QTreeView *>();
    if (!details)
        return;
    QHeaderView *header = details->header();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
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

QString FileChooser::folder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return !path.isEmpty() && QDir(path).exists() ? path : QDir::homePath();
}

void FileChooser::open(const Request &request)
{
    close();
    m_open = true;
    // With the portal's theme every native dialog goes to the portal, which must be there.
    // Without a session bus there is none (and a call to it would never be answered).
    if (portalTheme() && g_portal == Portal::Unknown && !QDBusConnection::sessionBus().isConnected())
        g_portal = Portal::Absent;
    if (!portalTheme() || g_portal != Portal::Unknown) {
        show(request, !portalTheme() || g_portal == Portal::Present);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
    auto *probe = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    probe->setObjectName(QStringLiteral("portalProbe"));
    connect(probe, &QDBusPendingCallWatcher::finished, this, [this, probe, request] {
        probe->deleteLater();
        g_portal = probe->isError() ? Portal::Absent : Portal::Present;
        if (m_open && !m_dialog)
            show(request, g_portal == Portal::Present);
    });
}

void FileChooser::show(const Request &request, bool desktopChooser)
{
    auto *dialog = new QFileDialog(m_parent, request.title, request.folder);
    dialog->setObjectName(QStringLiteral("fileChooser"));
    // "打开" stays readable while no file is chosen yet (3.5 : 1 rather than the style's 1.8).
    QPalette palette = dialog->palette();
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(0x8a, 0x8a, 0x8a));
    dialog->setPalette(palette);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !desktopChooser);
    // Only Qt's own dialog shows these columns; a desktop's chooser leaves them unseen.
    layOutColumns(dialog);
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
    dialog->open();
}

void FileChooser::close()
{
    m_open = false;
    for (auto *probe : findChildren<QDBusPendingCallWatcher *>(QStringLiteral("portalProbe"), Qt::FindDirectChildrenOnly))
        delete probe;
    if (!m_dialog)
        return;
    QFileDialog *dialog = m_dialog;
    m_dialog = nullptr;
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    // It may be the dialog whose signal is being handled.
    dialog->deleteLater();
}
