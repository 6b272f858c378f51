/*
 * A debug screen: a menu list showing the messaging service's version, and a footer button that
 * exports the app's recent log lines to a fixed file in the documents folder. uploadLogAction
 * takes the lines on the UI thread and hands them to writeLog on a worker thread. It then reports
 * the path or the error as a hint. m_writing drops clicks while an export is still running.
 */
#include "unlinked/DebugViewController.h"

#include "core/AppColours.h"
#include "core/FormStyle.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/LogKeeper.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QDir>
#include <QFutureWatcher>
#include <QIcon>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
constexpr int kRowHeight = 50;
constexpr int kFooterHeight = 80;

// The error's description; empty on success.
QString writeLog(const QString &path, const QStringList &lines)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves the previous log intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    file.write(lines.join(u'\n').toUtf8());
    file.write("\n");
    // A failed write is also reported here, since commit fails once a write error has occurred.
    if (!file.commit())
        return file.errorString();
    // The log tells what the member did: for the member's eyes only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    return {};
}
} // namespace

QString DebugViewController::logFilePath()
{
    // The same path every time, so each export overwrites the last.
    return QDir(AppPaths::documentsPath()).filePath(QStringLiteral("velmora-log.txt"));
}

void DebugViewController::viewDidLoad()
{
    setTitle(Localization::text("title.debug"));
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);

    m_tableView = new MenuList(view());
    // The row has no image text, only the label, and shows the version as its detail with no
    // disclosure indicator.
    m_versionRow = m_tableView->addRow(new MenuRow(QString(), Localization::text("setting.sdkVersion"), kRowHeight));
    m_versionRow->setShowsIndicator(false);
    m_versionRow->setDetail(MessagingClient::shared()->version());

    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footerView"));
    footer->setFixedHeight(kFooterHeight);
    auto *line = new QWidget(footer);
    line->setObjectName(QStringLiteral("footerLine"));
    FormStyle::setBackground(line, Qt::lightGray);
    m_uploadLogButton = new QPushButton(Localization::text("setting.uploadLog"), footer);
    m_uploadLogButton->setObjectName(QStringLiteral("uploadLogButton"));
    m_uploadLogButton->setFocusPolicy(Qt::NoFocus);
    m_uploadLogButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(AppColours::tealButton().name()));
    connect(m_uploadLogButton, &QPushButton::clicked, this, &DebugViewController::uploadLogAction);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A 1-pixel separator indented 10 from the left, then a 40-high button inset 40 at the sides
    // and 19 below the line, inside an 80-high footer.
    auto *lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(10, 0, 0, 0);
    line->setFixedHeight(1);
    lineRow->addWidget(line);
    column->addLayout(lineRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(40, 19, 40, 0);
    m_uploadLogButton->setFixedHeight(40);
    buttonRow->addWidget(m_uploadLogButton);
    column->addLayout(buttonRow);
    column->addStretch(1);
    m_tableView->addWidget(footer);

    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
}

void DebugViewController::back()
{
    // Does nothing when the screen is not on a navigation stack.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void DebugViewController::uploadLogAction()
{
    // One file at a time; the lines are taken now, written off the UI thread.
    if (m_writing)
        return;
    m_writing = true;
    const QString path = logFilePath();
    auto *watcher = new QFutureWatcher<QString>(this);
    // m_writing is cleared only here, and the reply is dropped if the controller is destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_writing = false;
        const QString error = watcher->result();
        showHint(error.isEmpty() ? Format::string(Localization::text("setting.logExported"), path)
                                 : Format::string(Localization::text("setting.logExportFailed"), error));
    });
    // The log lines are taken at the moment of the click; later lines are not included.
    watcher->setFuture(QtConcurrent::run([path, lines = LogKeeper::recentLines()] { return writeLog(path, lines); }));
}
