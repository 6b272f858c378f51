#pragma once

#include "tests/support/MessagingFixture.h"

#include <QString>
#include <QStringList>

class QWidget;

// The groups screens' test bench: the member signed in to an embedded messaging service, with
// friends and groups made on demand.
class GroupsFixture : public MessagingFixture {
public:
    // With `sampleData` the server holds what the app's sample run starts with, and the member
    // signs in with the sample password.
    explicit GroupsFixture(bool sampleData = false);

    // Members "13800000101" onwards, made and befriended with the member; the client's buddy
    // list is fetched again.
    QStringList friends(int count);

    // A group made by `owner` (the member through the server itself) with `members` in it.
    MessagingGroup makeGroup(const QString &owner, const QStringList &members, GroupStyle style,
                             const QString &subject = QStringLiteral("牌友群"));
    // The member's groups fetched into the client, as the app does at sign-in.
    void fetchGroups();

    // The image a label shows, compared with an image of the library.
    static bool showsImage(const QWidget *label, const QString &name);

private:
    int m_nextFriend = 101;
};
