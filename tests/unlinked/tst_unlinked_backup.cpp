/*
 * Tests the backup and debug screens, each against a new UnlinkedFixture built in init and torn
 * down in cleanup. chat seeds three stored messages, openBackup pushes the backup screen, and run
 * invokes one of its action slots through a member pointer, returning the toast or a note saying
 * why none was read. freshStore signs the member in again with an empty store, and storedMessages
 * flattens the whole store into one sorted list, so two stores compare equal whatever the order of
 * conversations.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/LogKeeper.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/BackupViewController.h"
#include "unlinked/ChatBackupFile.h"
#include "unlinked/DebugViewController.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using F = UnlinkedFixture;

namespace {
// The shared client is looked up on every call, so after freshStore the tests expect it to reach
// the newly signed-in, empty store.
MessagingClient *client()
{
    return MessagingClient::shared();
}

// The owner-only bits: tests mask these off a created file and require that nothing remains, so no
// group or other permission is set.
constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Every stored message's id and text, conversation by conversation.
QStringList storedMessages()
{
    QStringList seen;
    for (const Conversation &conversation : client()->conversations()) {
        // The largest timestamp and a limit of 10000 fetch every message; each becomes "id=text",
        // with empty text when it has no bodies.
        for (const Message &message : client()->messagesBefore(conversation.conversationId, std::numeric_limits<qint64>::max(), 10000))
            seen << message.messageId + u'=' + (message.bodies.isEmpty() ? QString() : message.bodies.first().text);
    }
    // Sorting removes any dependence on conversation or message order.
    seen.sort();
    return seen;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns only from this helper, so the test itself goes on after a failed open.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

// The backup and debug screens: the chats saved to the account's file and read back into a
// fresh store, files that must store nothing, the indicators that always end, the service's
// version and the exported log.
class TestBackupAndDebug : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    // QPointer goes null if the controller is deleted elsewhere, so the hud checks in run can
    // tell.
    QPointer<BackupViewController> backup;

    void openBackup()
    {
        backup = new BackupViewController;
        fixture->push(backup);
    }

    // Runs an action and waits for its indicator to end; answers the toast.
    QString run(void (BackupViewController::*action)())
    {
        (backup->*action)();
        // An action that shows no indicator yields a sentinel string, which then fails the
        // callers' contains and startsWith checks.
        if (!backup->hud() || !backup->hud()->isShown())
            return QStringLiteral("no indicator");
        // qWaitFor gives up after its default five seconds.
        if (!QTest::qWaitFor([this] { return !backup->hud() || !backup->hud()->isShown(); }))
            return QStringLiteral("indicator still up");
        F::settle();
        const QString told = UiProbe::toastText();
        // Read in full: the next action's toast shows at once.
        fixture->env().clock().advance(2000);
        return told;
    }

    // The member signed in again on this device with an empty store.
    void freshStore()
    {
        // A separate directory under the environment root gives the new sign-in its own empty
        // store.
        auto *fresh = MessagingFixture::signIn(&fixture->server(), fixture->env().root() + QStringLiteral("/fresh-messaging"));
        QVERIFY(!fresh->loginInfo().isEmpty());
    }

    // Chats with two friends, both ways.
    void chat()
    {
        fixture->makeBuddy(F::kZhang);
        fixture->makeBuddy(F::kAnna);
        RemotePeer zhang = fixture->server().peer(F::kZhang);
        zhang.send(F::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("今晚打牌吗")));
        fixture->server().peer(F::kAnna).send(F::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("hi")));
        client()->send(Message::make(F::kZhang, ChatType::Single, MessageBody::forText(QStringLiteral("八点见"))));
        // Two incoming messages and one reply: the wait ends once all three are stored.
        QTRY_COMPARE(storedMessages().size(), 3);
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    void init() { fixture = std::make_unique<UnlinkedFixture>(); }
    void cleanup()
    {
        // Removing the log keeper here undoes exportedLog's install even when that test fails part
        // way.
        LogKeeper::uninstall();
        fixture.reset();
    }

    // Saved, then read back into a fresh store: the same messages; a second restore adds none.
    void backupThenRestore()
    {
        chat();
        const QStringList before = storedMessages();
        openBackup();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("聊天记录备份和恢复"));
        const QString path = ChatBackupFile::pathForAccount(F::kMember);
        QVERIFY(run(&BackupViewController::backupAction).contains(path));
        // Masking off kUserOnly must leave nothing, so only the owner can read or write the file.
        QCOMPARE(QFileInfo(path).permissions() & ~kUserOnly, QFileDevice::Permissions());
        // The backup lies directly in the documents folder.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::documentsPath()).absoluteFilePath());

        freshStore();
        QVERIFY(storedMessages().isEmpty());
        // The toast must report three restored messages; progress is checked only while the
        // indicator still exists.
        QVERIFY(run(&BackupViewController::restoreAction).contains(QStringLiteral("恢复3条消息")));
        QCOMPARE(backup->hud() ? backup->hud()->progress() : 1.0, 1.0);
        QCOMPARE(storedMessages(), before);
        // Restoring the same file again reports zero and leaves the store unchanged, so messages
        // whose ids are already stored are not added twice.
        QVERIFY(run(&BackupViewController::restoreAction).contains(QStringLiteral("恢复0条消息")));
        QCOMPARE(storedMessages(), before);
    }

    void filesThatStoreNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("\x89PNG garbage");
        // Every row here except "other account" uses the same account value; that row uses
        // kZhang's login name instead.
        QTest::newRow("other format") << QByteArray(R"({"format":"other","account":"13800000000","conversations":[],"messages":[]})");
        QTest::newRow("other account")
            << QByteArray(R"({"format":"velmora-chat-backup","account":"13800000001","conversations":[{"id":"13800000000","type":0}],)"
                          R"("messages":[{"id":"m1","conversation":"13800000000","bodies":[{"kind":1,"text":"x"}]}]})");
        // One message lacks an id while the other is well formed, yet the test requires that
        // nothing at all is stored.
        QTest::newRow("message without id")
            << QByteArray(R"({"format":"velmora-chat-backup","account":"13800000000","conversations":[],)"
                          R"("messages":[{"id":"m1","conversation":"13800000001","bodies":[]},{"conversation":"13800000001"}]})");
        QTest::newRow("wrong types")
            << QByteArray(R"({"format":"velmora-chat-backup","account":"13800000000","conversations":{"id":1},"messages":"all"})");
        QTest::newRow("bad conversation type")
            << QByteArray(R"({"format":"velmora-chat-backup","account":"13800000000","conversations":[{"id":"g1","type":9}],"messages":[]})");
    }

    // Missing, malformed or another account's: an error naming the file, nothing stored, the
    // indicator gone.
    void filesThatStoreNothing()
    {
        QFETCH(QByteArray, content);
        const QString path = ChatBackupFile::pathForAccount(F::kMember);
        // An empty content row writes no file, which exercises the missing-file path.
        if (!content.isEmpty())
            writeFile(path, content);
        openBackup();
        const QString toast = run(&BackupViewController::restoreAction);
        // The failure toast must name the file; QVERIFY2 prints the toast if it doesn't.
        QVERIFY2(toast.startsWith(QStringLiteral("恢复失败")) && toast.contains(QFileInfo(path).fileName()), qPrintable(toast));
        QVERIFY(storedMessages().isEmpty());
        // Conversations must stay empty too, even for files that list some.
        QVERIFY(client()->conversations().isEmpty());
    }

    // The account name cannot lead the file out of the documents folder.
    void accountNameIsAFileName()
    {
        // A name made of ".." parts and slashes must still resolve to a single file in the
        // documents folder.
        const QFileInfo file(ChatBackupFile::pathForAccount(QStringLiteral("../../etc/passwd")));
        QCOMPARE(file.absolutePath(), QFileInfo(AppPaths::documentsPath()).absoluteFilePath());
        QVERIFY(!file.fileName().contains(u'/'));
    }

    void debugScreen()
    {
        auto *debug = new DebugViewController;
        fixture->push(debug);
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.debug"));
        QCOMPARE(debug->versionRow()->title(), Localization::text("setting.sdkVersion"));
        QCOMPARE(debug->versionRow()->detail(), client()->version());
        // A non-empty version keeps the row comparison above from passing on two empty strings.
        QVERIFY(!client()->version().isEmpty());
        QCOMPARE(debug->uploadLogButton()->text(), Localization::text("setting.uploadLog"));
    }

    // The exported log holds what was logged, never a password, and is the member's alone.
    void exportedLog()
    {
        LogKeeper::install();
        // A marker line, then the same password logged as a map value and as raw JSON under
        // different key spellings; the export must keep the marker and drop every copy of the
        // password.
        qInfo("debug screen check 4711");
        qInfo().noquote() << QVariantMap{{QStringLiteral("loginName"), F::kMember}, {QStringLiteral("passWord"), QStringLiteral("hunter2-secret")}};
        qInfo(R"({"password": "hunter2-secret"})");
        auto *debug = new DebugViewController;
        fixture->push(debug);
        UiProbe::tap(debug->uploadLogButton());
        const QString path = DebugViewController::logFilePath();
        // The export is not assumed to finish at once: the test polls until a toast names the log
        // file.
        QTRY_VERIFY(UiProbe::toastText().contains(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        QVERIFY(log.contains("debug screen check 4711"));
        QVERIFY(!log.contains("hunter2"));
        // The exported log must also carry no group or other permission bits.
        QCOMPARE(QFileInfo(path).permissions() & ~kUserOnly, QFileDevice::Permissions());
    }
};

// QTEST_MAIN supplies main, and the included moc file carries the meta-object code for this class.
QTEST_MAIN(TestBackupAndDebug)
#include "tst_unlinked_backup.moc"
