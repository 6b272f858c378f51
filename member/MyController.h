#pragma once

#include "core/MenuRow.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

// The "我的" tab: the member's avatar and nickname over the menu of follows, events, orders,
// cooperation and settings. Each time it comes into view it fetches the member's record by
// login name and merges it into the stored record, so every member-centre page reads fresh data.
class MyController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The refresh request.
    void getUserInfo();

    QVariantMap userInfo() const { return m_userInfo; }
    QStringList dataSource() const { return m_dataSource; }
    MenuList *tableView() const { return m_tableView; }
    QLabel *headImage() const { return m_headImage; }
    QLabel *headName() const { return m_headName; }
    // The row's page is opened, as a tap does; gap rows open nothing.
    void didSelectRow(int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void reloadHeader();

    QStringList m_dataSource;
    QStringList m_dataSourceImg;
    QVariantMap m_userInfo;
    QPointer<MenuList> m_tableView;
    QPointer<QLabel> m_headImage;
    QPointer<QLabel> m_headName;
};
