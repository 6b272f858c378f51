#pragma once

#include "platform/ui/ViewController.h"

// The card-friends screen (contacts, requests row, groups, chatrooms, robots). Placeholder
// until the contacts screens are built: it counts the refreshes the main tab bar asks for.
class Main_CardFriendsController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // Each only counts the call; the lists they refresh do not exist yet.
    void reloadDataSource() { ++m_dataSourceReloads; }
    void reloadApplyView() { ++m_applyViewReloads; }
    // Counts the call and calls reloadApplyView.
    void reloadGroupView();

    int dataSourceReloads() const { return m_dataSourceReloads; }
    int applyViewReloads() const { return m_applyViewReloads; }
    int groupViewReloads() const { return m_groupViewReloads; }

protected:
    void viewDidLoad() override;

private:
    int m_dataSourceReloads = 0;
    int m_applyViewReloads = 0;
    int m_groupViewReloads = 0;
};
