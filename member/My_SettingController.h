#pragma once

#include "member/MenuRow.h"
#include "platform/messaging/PushOptions.h"
#include "platform/ui/ViewController.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

// "设置": whether pushes show the message's details and the do-not-disturb period, edited on the
// page and written to the messaging service by the save button; the about and feedback pages;
// log-out.
class My_SettingController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // Reads the service's push options into the page.
    void refreshPushOptions();
    void pushDisplayChanged(bool on);
    // Writes what changed, then closes the page.
    void savePushOptions();
    void logoutAction();
    void backPage();
    // Section 1 rows 0-2: all day (asks first), at night, off; section 2 rows 0-3.
    void didSelectRow(int section, int row);

    int pushDisplayStyle() const { return m_pushDisplayStyle; }
    int noDisturbingStatus() const { return m_noDisturbingStatus; }
    int noDisturbingStart() const { return m_noDisturbingStart; }
    int noDisturbingEnd() const { return m_noDisturbingEnd; }
    QCheckBox *pushDisplaySwitch() const { return m_pushDisplaySwitch; }
    MenuList *tableView() const { return m_tableView; }
    QPushButton *logoutButton() const { return m_logoutButton; }
    // The mode row showing the checkmark; -1 when none.
    int checkedModeRow() const;

protected:
    void viewDidLoad() override;

private:
    void setMode(int status, int start, int end);
    void reloadModes();

    int m_pushDisplayStyle = 0;
    int m_noDisturbingStatus = -1;
    int m_noDisturbingStart = -1;
    int m_noDisturbingEnd = -1;
    QPointer<QCheckBox> m_pushDisplaySwitch;
    QPointer<MenuList> m_tableView;
    QList<QPointer<MenuRow>> m_modeRows;
    QPointer<QPushButton> m_logoutButton;
};
