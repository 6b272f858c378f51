#pragma once

#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QCheckBox>
#include <QList>
#include <QPointer>
#include <QPushButton>

// The messaging service's settings: automatic login, the use-IP and leave-deletes-conversation
// switches, the call-information switch, and the way to the push, blacklist, debug, push
// nickname and own-profile screens; the footer button logs out.
class SettingsViewController : public ViewController {
    Q_OBJECT
public:
    enum Row {
        AutoLoginRow,
        PushRow,
        BlackListRow,
        DebugRow,
        UseIpRow,
        DeleteConversationRow,
        PushNicknameRow,
        ShowCallInfoRow,
        PersonalInfoRow,
        RowCount
    };
    static constexpr int kRowHeight = 50;

    using ViewController::ViewController;

    // Shows both service switches as the service now holds them.
    void refreshConfig();
    void autoLoginChanged(bool on);
    void useIpChanged(bool on);
    void delConversationChanged(bool on);
    void showCallInfoChanged(bool on);
    void logoutAction();
    void didSelectRow(int row);

    MenuList *tableView() const { return m_tableView; }
    MenuRow *row(int row) const;
    // The switch a row carries; nullptr for a row that opens a screen.
    QCheckBox *switchOfRow(int row) const;
    QCheckBox *autoLoginSwitch() const { return m_autoLoginSwitch; }
    QCheckBox *ipSwitch() const { return m_ipSwitch; }
    QCheckBox *delConversationSwitch() const { return m_delConversationSwitch; }
    QCheckBox *showCallInfoSwitch() const { return m_showCallInfoSwitch; }
    QPushButton *logoutButton() const { return m_logoutButton; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QCheckBox *makeSwitch(const char *name, bool on, void (SettingsViewController::*changed)(bool));
    QWidget *makeFooterView();

    QPointer<MenuList> m_tableView;
    QList<QPointer<MenuRow>> m_rows;
    QPointer<QCheckBox> m_autoLoginSwitch;
    QPointer<QCheckBox> m_ipSwitch;
    QPointer<QCheckBox> m_delConversationSwitch;
    QPointer<QCheckBox> m_showCallInfoSwitch;
    QPointer<QPushButton> m_logoutButton;
};
