#pragma once

#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

// "合作申请": the four applications; a row opens its form, the spacer rows above and below
// open nothing.
class CooperationController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QStringList dataSource() const { return m_dataSource; }
    QStringList dataSourceImg() const { return m_dataSourceImg; }
    MenuList *tableView() const { return m_tableView; }
    void didSelectRow(int row);  // tableView:didSelectRowAtIndexPath:
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QStringList m_dataSource;
    QStringList m_dataSourceImg;
    QPointer<MenuList> m_tableView;
};
