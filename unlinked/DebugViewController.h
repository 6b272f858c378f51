#pragma once

#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QPushButton>

// The messaging service's version, and the app's recent log written to a file the member can
// hand over.
class DebugViewController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The file the log goes to, in the documents folder.
    static QString logFilePath();

    void back();
    void uploadLogAction();

    MenuList *tableView() const { return m_tableView; }
    MenuRow *versionRow() const { return m_versionRow; }
    QPushButton *uploadLogButton() const { return m_uploadLogButton; }

protected:
    void viewDidLoad() override;

private:
    QPointer<MenuList> m_tableView;
    QPointer<MenuRow> m_versionRow;
    QPointer<QPushButton> m_uploadLogButton;
    bool m_writing = false;
};
