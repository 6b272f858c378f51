#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

class QStandardItemModel;
class QTableView;

// The "发现" tab: a short fixed menu. Invite friends through the share sheet, nearby card
// friends, invite contacts from the address book, scan a QR code.
class FoundController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QTableView *tableView() const { return m_tableView; }
    QStringList dataSource() const { return m_dataSource; }
    QStringList dataSourceImg() const { return m_dataSourceImg; }

    void didSelectRow(int row);  // tableView:didSelectRowAtIndexPath:

protected:
    void viewDidLoad() override;

private:
    void share();

    QTableView *m_tableView = nullptr;
    QStandardItemModel *m_model = nullptr;
    QStringList m_dataSource;
    QStringList m_dataSourceImg;
};
