/*
 * Builds the groups screens' test state on top of MessagingFixture's embedded messaging service
 * and signed-in client. The constructor picks the server's seed and the sign-in password together:
 * the sample data with the sample password, or an empty seed with kPassword. friends and makeGroup
 * change the server directly, then fetch or settle so the client sees the change. showsImage
 * checks a label's pixmap against a named library image.
 */
#include "tests/contacts/GroupsFixture.h"

#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/ImageLibrary.h"

#include <QLabel>

GroupsFixture::GroupsFixture(bool sampleData)
    : MessagingFixture(sampleData ? Seed([](EmbeddedServer &server) { SampleMessagingData::seed(&server); }) : Seed(),
                       sampleData ? SampleMessagingData::memberPassword() : kPassword)
{
}

QStringList GroupsFixture::friends(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Width 3, base 10, padded with '0', so the counter's first value 101 gives "13800000101"
        // and the next 102 gives "13800000102".
        const QString name = QStringLiteral("13800000%1").arg(m_nextFriend++, 3, 10, QLatin1Char('0'));
        peer(name);
        server().makeFriends(kMember, name);
        names.append(name);
    }
    // The buddies were made on the server, so the client's list is fetched again and settled
    // before the names are returned.
    client()->fetchBuddies(client(), {});
    settle();
    return names;
}

MessagingGroup GroupsFixture::makeGroup(const QString &owner, const QStringList &members, GroupStyle style,
                                        const QString &subject)
{
    // The signed-in member is never passed to peer; every other owner and member is, before the
    // group is created.
    if (owner != kMember)
        peer(owner);
    for (const QString &member : members) {
        if (member != kMember)
            peer(member);
    }
    GroupDraft draft;
    draft.subject = subject;
    draft.description = QStringLiteral("周末约牌");
    draft.invitees = members;
    draft.style = style;
    // The group is created by the server itself rather than through the client, and settle lets
    // the client take up the change.
    const MessagingResult<MessagingGroup> made = server().createGroup(owner, draft);
    settle();
    return made.value;
}

void GroupsFixture::fetchGroups()
{
    client()->fetchMyGroups(client(), {});
    settle();
}

bool GroupsFixture::showsImage(const QWidget *label, const QString &name)
{
    const auto *image = qobject_cast<const QLabel *>(label);
    // A null widget or one that is not a QLabel counts as not showing the image.
    if (!image)
        return false;
    const QPixmap shown = image->pixmap();
    // An empty pixmap never matches, and both sides are turned into QImage so the comparison is on
    // pixel data.
    return !shown.isNull() && shown.toImage() == ImageLibrary::named(name).toImage();
}
