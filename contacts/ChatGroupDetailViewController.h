#pragma once

#include "contacts/ContactViewDelegate.h"
#include "core/EMChooseViewDelegate.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>

class ContactView;
#include "contacts/GridDetailTable.h"
class OccupantGridView;
class QStandardItemModel;

// The details of one group: its members as a grid of avatars, its id and size, the way to its
// message settings, subject and blacklist (the owner's), and below them clearing the chat and
// dissolving (owner) or leaving the group. The owner removes or blacklists a member by a long
// press; the owner, or any member of a group whose members may invite, adds buddies.
class ChatGroupDetailViewController : public ViewController, public EMChooseViewDelegate, public ContactViewDelegate {
    Q_OBJECT
public:
    enum OccupantType { Owner = 0, Member = 1 };

    // The group as the member's local list holds it, or a record with only the id.
    explicit ChatGroupDetailViewController(const QString &groupId, QObject *parent = nullptr);
    explicit ChatGroupDetailViewController(const MessagingGroup &group, QObject *parent = nullptr);

    const MessagingGroup &chatGroup() const { return m_chatGroup; }
    const QStringList &dataSource() const { return m_dataSource; }
    int occupantType() const { return m_occupantType; }
    OccupantGridView *scrollView() const;
    QStandardItemModel *model() const;
    GridDetailTable *tableView() const { return m_table; }
    QWidget *footerView() const { return m_footerView; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *dissolveButton() const { return m_dissolveButton; }
    QPushButton *exitButton() const { return m_exitButton; }

    void fetchGroupInfo();
    void reloadDataSource();
    void groupBansChanged();
    void addContact();
    void clearAction();
    // Ask first ("cancel" / "ok"), then dissolve or leave the group.
    void dissolveAction();
    void exitAction();
    // The owner's actions on one member, as the long-press sheet offers them.
    void removeOccupant(const QString &username);
    void banOccupant(const QString &username);
    void backPage();

    bool viewControllerDidFinishSelectedSources(EMChooseViewController *controller, const QStringList &sources) override;
    void callBackContactViewDelegateClick(const QString &username) override;

protected:
    void viewDidLoad() override;

private:
    void refreshScrollView();
    void refreshFooterView();
    void reloadRows();
    void deleteContactBegin(ContactView *tile);
    // Applies a changed group the service answered with: `gone` leaves the grid.
    void occupantChanged(const MessagingGroup &group, const QString &gone);
    void confirmLeaving(bool destroy);
    void leave(bool destroy);

    MessagingGroup m_chatGroup;
    QStringList m_dataSource;
    int m_occupantType = Member;
    QPointer<GridDetailTable> m_table;
    QPointer<QWidget> m_footerView;
    QPointer<QPushButton> m_clearButton;
    QPointer<QPushButton> m_dissolveButton;
    QPointer<QPushButton> m_exitButton;
    QPointer<ContactView> m_selectedContact;
};
