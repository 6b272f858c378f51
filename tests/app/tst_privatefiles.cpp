/*
 * Checks the files under the app's data root. nothingOpenToOthers first loosens permissions the
 * way leftover data would be, then runs makePrivate. It then signs in, chats, saves user info and
 * fills the image cache, and requires that openToOthers finds nothing under the root.
 * stagedFilesGoAtStart sends an image and plants a file in each staging folder, then relaunches
 * the shell. It requires those files to be gone and the messaging service's stored copy of the
 * image to remain.
 */
#include "chat/ChatSendHelper.h"
#include "chat/ChatViewController.h"
#include "chat/EMCDDeviceManager.h"
#include "core/AppConfig.h"
#include "core/ImagePicker.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Mp4Exporter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/TestMembers.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThreadPool>

#include <limits>

namespace {
using TestMembers::kAlice;

// Every group and other bit; the owner bits are left out, so entries only the owner may use pass.
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

// Every entry under `root` (the root included) that group or others may read, write or enter.
QStringList openToOthers(const QString &root)
{
    QStringList open;
    // The root is checked on its own, since the iterator lists only what lies below it.
    if (QFile::permissions(root) & kOthers)
        open.append(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A symbolic link is skipped, so its target is not judged through it.
        if (!it.fileInfo().isSymLink() && (it.fileInfo().permissions() & kOthers))
            open.append(it.filePath());
    }
    return open;
}
} // namespace

// The member's files: the data root and all below it belong to the member alone, and what the
// chat staged for sending does not pile up.
class TestPrivateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    // After a start, a sign-in and a chat, with a picture in the image cache.
    void nothingOpenToOthers()
    {
        ShellHarness shell;
        // What an earlier version left behind, open to all.
        QFile old(AppPaths::documentsPath() + QStringLiteral("/head.png"));
        // A file and the root are opened to others before makePrivate runs, so the check shows it
        // also closes entries that already exist.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("x") == 1);
        old.close();
        QVERIFY(QFile::setPermissions(old.fileName(), old.permissions() | QFile::ReadOther | QFile::ReadGroup));
        QVERIFY(QFile::setPermissions(AppPaths::root(), QFile::permissions(AppPaths::root()) | QFile::ReadOther | QFile::ExeOther));

        AppPaths::makePrivate();
        RemotePeer alice = shell.peer(kAlice);
        shell.signIn();
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("passWord"), QStringLiteral("123456")}});

        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell.navigation()->pushViewController(chat, false);
        shell.settle();
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("周末一起打牌吗？")));
        chat->sendTextMessage(QStringLiteral("好的"));
        shell.settle();
        QTRY_COMPARE(alice.receivedMessages().size(), 1);

        // An 8 by 8 PNG served by the fake server, so the image cache has a real picture to store.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        shell.env().server().reply(QStringLiteral("upload/a.png"), png, 200, 0, "image/png");
        bool cached = false;
        QObject context;
        AppConfig::getImageByURL(shell.env().server().baseUrl() + QStringLiteral("upload/a.png"), &context,
                                 [&cached](const QImage &image) { cached = !image.isNull(); });
        QTRY_VERIFY(cached);
        // Settings are flushed and pool threads are awaited, so every file writer has finished
        // before the scan.
        UserDefaults::standardUserDefaults()->synchronize();
        QThreadPool::globalInstance()->waitForDone();

        // More than one entry under the root shows the scan ran over real files and not an empty
        // tree.
        QVERIFY(QDir(AppPaths::root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 1);
        const QStringList open = openToOthers(AppPaths::root());
        QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
    }

    // What an earlier run staged for sending or recording and had no time to delete goes at the
    // next start; the messaging service's own copies stay.
    void stagedFilesGoAtStart()
    {
        ShellHarness shell;
        RemotePeer alice = shell.peer(kAlice);
        shell.signIn();
        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell.navigation()->pushViewController(chat, false);
        shell.settle();
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        chat->sendImageMessage(picture);
        shell.settle();
        QTRY_COMPARE(alice.receivedMessages().size(), 1);
        // With the largest qint64 as the bound and a count of 1, this takes the newest message;
        // its first body's local path is the service's own copy of the image.
        const QString kept =
            shell.client()->messagesBefore(kAlice, std::numeric_limits<qint64>::max(), 1).value(0).bodies.value(0).localPath;
        QVERIFY(QFileInfo(kept).isFile());

        QStringList leftovers;
        // One file goes into each of the four staging folders, each created if it is missing.
        for (const QString &folder : {ChatSendHelper::stagingFolder(), Mp4Exporter::outputFolder(),
                                      EMCDDeviceManager::voiceFolder(), ImagePicker::capturesFolder()}) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/left-over"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
            leftovers.append(file.fileName());
        }
        // Only a fresh launch runs between planting the files and checking that they are gone.
        shell.launch();
        for (const QString &file : std::as_const(leftovers))
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        QVERIFY(QFileInfo(kept).isFile());
    }
};

QTEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
