#pragma once

#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QStandardItemModel;

// The user names the member has blocked on the messaging service, grouped by the pinyin
// letter of the name itself, each shown with its cached nickname and avatar. A swipe unblocks.
class BlackListViewController : public ViewController {
    Q_OBJECT
public:
    enum Role { UsernameRole = Qt::UserRole + 1, HeaderRole };
    static constexpr int kRowHeight = 50;

    explicit BlackListViewController(QObject *parent = nullptr);
    ~BlackListViewController() override;

    // Asks the service for the block list; the rows change when it answers. A failed fetch
    // keeps the rows shown and says why.
    void reloadDataSource();
    // Files `usernames` under the letter of their pinyin; refills sectionTitles.
    QList<QStringList> sortDataArray(const QStringList &usernames);

    const QList<QStringList> &dataSource() const { return m_dataSource; }
    const QStringList &sectionTitles() const { return m_sectionTitles; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    PullRefreshView *slimeView() const { return m_slimeView; }
    SwipeToDelete *swipeToDelete() const { return m_swipe; }
    SectionIndexBar *indexBar() const { return m_indexBar; }
    // The table row of a user name; -1 when not shown.
    int rowOfUsername(const QString &username) const;
    // The table row of a letter's header; -1 when it has none.
    int rowOfSectionHeader(const QString &title) const;

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void redraw();
    void unblock(const QString &username);

    QList<QStringList> m_dataSource;
    QStringList m_sectionTitles;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<PullRefreshView> m_slimeView;
    QPointer<SwipeToDelete> m_swipe;
    QPointer<SectionIndexBar> m_indexBar;
    bool m_busy = false;
};
