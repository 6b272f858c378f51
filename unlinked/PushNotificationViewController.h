#pragma once

#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class PushOptionsForm;

// Push-notification settings of the messaging screens: message details and do-not-disturb,
// kept in a working copy until the save button writes what changed and closes the page.
class PushNotificationViewController : public ViewController {
    Q_OBJECT
public:
    explicit PushNotificationViewController(QObject *parent = nullptr);

    void refreshPushOptions();
    void savePushOptions();

    PushOptionsForm *form() const { return m_form; }
    MenuList *tableView() const { return m_tableView; }

protected:
    void viewDidLoad() override;

private:
    PushOptionsForm *m_form;
    QPointer<MenuList> m_tableView;
};
