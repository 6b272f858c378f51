/*
 * Checks that text coming from another member reaches four screens as literal characters: markup
 * in a nickname, a message body, a profile record and a group subject. These screens are the
 * messages tab, the call screen, a profile page and the group list. init signs the member in with
 * a peer and stores that peer's nickname as kMarkup in the profile cache before any screen is
 * built. Each test brings one screen into view through the shell, then passes its widget tree to
 * showsLiterally.
 */
#include "app/MainController.h"
#include "chat/CallViewController.h"
#include "chat/ChatListViewController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/UserProfileViewController.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTag.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace {
using TestMembers::kAlice;
// Markup a member may put in a nickname, a message or a subject: shown as these characters,
// it draws nothing bold and fetches no file.
const QString kMarkup = QStringLiteral("<b>x</b><img src=\"file:///etc/hosts\">");

// Puts the profile straight into the in-memory cache, so screens that look up this username find
// the given nickname without a server round trip.
void giveNickname(const QString &username, const QString &name)
{
    ProfileObject profile(QStringLiteral("cluser"));
    profile.setText(QStringLiteral("username"), username);
    profile.setText(QStringLiteral("nickname"), name);
    UserProfileManager::sharedInstance()->saveProfiloUserInMemory(profile);
}

// Every label under `root` takes its text as plain text, and one of the shown ones holds `text`.
void showsLiterally(QWidget *root, const QString &text)
{
    QVERIFY(root);
    int holding = 0;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Every label in the tree is checked, hidden ones too, and a failure names the label by
        // object name and text; a failed check returns only from this helper, not from the calling
        // test.
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + QLatin1Char(' ') + label->text()));
        // Only labels visible under root count toward the match, so a hidden copy of the text does
        // not satisfy the check.
        if (label->isVisibleTo(root) && label->text().contains(text))
            ++holding;
    }
    QVERIFY2(holding > 0, qPrintable(text));
}
} // namespace

// Names, messages and subjects come from other members: every screen shows them as typed.
class TestPlainText : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

private Q_SLOTS:
    // Installed once for the whole case, before any screen is made.
    void initTestCase() { Localization::install(); }

    void init()
    {
        shell = std::make_unique<ShellHarness>();
        shell->peer(kAlice);
        shell->signIn();
        giveNickname(kAlice, kMarkup);
    }

    void cleanup() { shell.reset(); }

    void messagesTab()
    {
        RemotePeer alice = shell->peer(kAlice);
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(kMarkup + QStringLiteral("周末打牌")));
        shell->settle();
        // The tab button at kTabButtonTag + 1 is tapped; the chat list read next is expected to be
        // the screen it shows.
        UiProbe::tap(ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 1));
        shell->settle();
        QWidget *tab = shell->main()->chatListVC()->view();
        // Checked twice: once for the row's name alone, once for the message preview with its
        // trailing text.
        showsLiterally(tab, kMarkup);
        showsLiterally(tab, kMarkup + QStringLiteral("周末打牌"));
    }

    // A call placed to the member, whose screen names the partner by nickname.
    void callScreen()
    {
        // The call is started by notification with the peer as chatter, and the presented
        // controller must then be a CallViewController.
        NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), 0}});
        shell->settle();
        auto *call = qobject_cast<CallViewController *>(shell->navigation()->presentedViewController());
        QVERIFY(call);
        showsLiterally(call->view(), kMarkup);
    }

    void profilePage()
    {
        const QJsonObject record{{QStringLiteral("loginName"), kAlice}, {QStringLiteral("memberName"), kMarkup},
                                 {QStringLiteral("signed"), kMarkup}};
        // The profile lookup is answered with the markup as both name and signature, and the test
        // waits for the nickname to arrive before checking.
        shell->env().server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                                    serverAnswer(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
        auto *profile = new UserProfileViewController(kAlice);
        shell->navigation()->pushViewController(profile, false);
        QTRY_COMPARE(profile->nickname(), kMarkup);
        shell->settle();
        showsLiterally(profile->view(), kMarkup);
    }

    void groupList()
    {
        GroupDraft draft;
        draft.subject = kMarkup;
        draft.invitees = {ShellHarness::kMember};
        draft.style = GroupStyle::PrivateOnlyOwnerInvite;
        // The peer creates the group on the embedded server with the member invited; fetchMyGroups
        // brings it into the client before the list is built.
        QVERIFY(EmbeddedServer::shared()->createGroup(kAlice, draft).ok());
        shell->client()->fetchMyGroups(shell->client(), {});
        shell->settle();
        auto *groups = new GroupListViewController;
        shell->navigation()->pushViewController(groups, false);
        shell->settle();
        showsLiterally(groups->view(), kMarkup);
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
