#pragma once

#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QTableView>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <optional>

class QStandardItemModel;

// One public group: its name, owner and description, and a button that joins it (an open
// group), applies to it with a message (a group whose owner approves) or does nothing (any
// other style). A group the member is in shows the button disabled as joined, also when he
// comes in while the page is open.
class PublicGroupDetailViewController : public ViewController {
    Q_OBJECT
public:
    explicit PublicGroupDetailViewController(const QString &groupId, QObject *parent = nullptr);

    QString groupId() const { return m_groupId; }
    // Absent until the details arrive, and after a failed fetch.
    const std::optional<MessagingGroup> &group() const { return m_group; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QPushButton *footerButton() const { return m_footerButton; }
    QStandardItemModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }

    void fetchGroupInfo();
    void reloadSubviewsInfo();
    // What depends on the page's width: the name, the button, the description's row height.
    void layOutForWidth();
    // Whether the member's own groups hold this one (same id and same public flag).
    static bool isJoined(const std::optional<MessagingGroup> &group);
    // The button as the member's groups now stand: enabled to join, or disabled as joined.
    void showMembership();
    void joinAction();
    void showMessageAlertView();
    void joinGroup(const QString &groupId);
    void applyJoinGroup(const QString &groupId, const QString &groupName, const QString &message);
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QString m_groupId;
    std::optional<MessagingGroup> m_group;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<QLabel> m_nameLabel;
    QPointer<QPushButton> m_footerButton;
};
