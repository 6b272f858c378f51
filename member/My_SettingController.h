#pragma once

#include "core/MenuRow.h"
#include "core/PushOptionsForm.h"
#include "platform/ui/ViewController.h"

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

    int pushDisplayStyle() const { return m_push->pushDisplayStyle(); }
    int noDisturbingStatus() const { return m_push->noDisturbingStatus(); }
    int noDisturbingStart() const { return m_push->noDisturbingStart(); }
    int noDisturbingEnd() const { return m_push->noDisturbingEnd(); }
    Switch *pushDisplaySwitch() const { return m_push->pushDisplaySwitch(); }
    MenuList *tableView() const { return m_tableView; }
    QPushButton *logoutButton() const { return m_logoutButton; }
    // The mode row showing the checkmark; -1 when none.
    int checkedModeRow() const { return m_push->checkedModeRow(); }

protected:
    void viewDidLoad() override;

private:
    PushOptionsForm *m_push = new PushOptionsForm(this);
    QPointer<MenuList> m_tableView;
    QPointer<QPushButton> m_logoutButton;
};
