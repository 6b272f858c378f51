#pragma once

#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QCheckBox>
#include <QPointer>
#include <QTableView>

class QStandardItemModel;

// How the member receives a group's messages: with an alert, without, or not at all. The owner
// only switches the alert, sent at once; anyone else switches both and saves.
class GroupSettingViewController : public ViewController {
    Q_OBJECT
public:
    explicit GroupSettingViewController(const MessagingGroup &group, QObject *parent = nullptr);

    const MessagingGroup &group() const { return m_group; }
    bool isOwner() const { return m_isOwner; }
    QCheckBox *pushSwitch() const { return m_pushSwitch; }
    QCheckBox *blockSwitch() const { return m_blockSwitch; }
    QStandardItemModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }

    void saveAction();
    void isIgnoreGroup(bool ignore);

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void reloadRows();
    void pushSwitchChanged();
    void blockSwitchChanged();
    // The save HUD stays up while any request of a save is unanswered.
    void requestStarted();
    void requestFinished(bool failed);

    MessagingGroup m_group;
    bool m_isOwner = false;
    // What the service last confirmed, which a save compares with.
    bool m_confirmedBlocked = false;
    bool m_confirmedPush = true;
    int m_pending = 0;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<QCheckBox> m_pushSwitch;
    QPointer<QCheckBox> m_blockSwitch;
};
