#pragma once

#include "contacts/ContactViewDelegate.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class ContactView;
class OccupantGridView;

// A group's blacklist as a grid of avatars. A long press shows delete badges on everyone but
// the member; a badge unblocks that user, a tap elsewhere hides the badges. Left after any
// unblock attempt, it tells the group details to redraw ("GroupBansChanged").
class GroupBansViewController : public ViewController, public ContactViewDelegate {
    Q_OBJECT
public:
    explicit GroupBansViewController(const MessagingGroup &group, QObject *parent = nullptr);

    const MessagingGroup &group() const { return m_group; }
    OccupantGridView *scrollView() const { return m_scrollView; }
    bool isEditing() const { return m_isEditing; }
    bool isUpdate() const { return m_isUpdate; }

    void fetchGroupBans();
    void refreshScrollView();
    void unban(const QString &username);
    void back();

    void callBackContactViewDelegateClick(const QString &username) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditing(bool editing);
    bool isOwnName(const QString &username) const;

    MessagingGroup m_group;
    QPointer<OccupantGridView> m_scrollView;
    bool m_isEditing = false;
    bool m_isUpdate = false;
};
