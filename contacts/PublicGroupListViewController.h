#pragma once

#include "contacts/GettingMoreFooterView.h"
#include "core/SubjectListViewController.h"
#include "platform/messaging/MessagingGroup.h"

#include <QList>
#include <QPointer>
#include <QString>

// The public groups of the service, 50 a page: the next page is asked for when the last row
// comes into view, the footer tells whether more is loading, exists or failed. Found by subject
// as the member types, or by exact id on the search button; a row opens the group's details.
class PublicGroupListViewController : public SubjectListViewController {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    explicit PublicGroupListViewController(QObject *parent = nullptr);

    // Asks for the first page (view load and pull to refresh).
    void reloadDataSource();
    const QList<MessagingGroup> &dataSource() const { return m_dataSource; }
    QString cursor() const { return m_cursor; }
    bool isGettingMore() const { return m_isGettingMore; }

    GettingMoreFooterView *footerView() const { return m_footerView; }
    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    void redraw();
    // Asks for the next page when the last row is in view and more exists.
    void loadMoreIfShown();
    void searchButtonClicked();
    // The search's cancel button: a lookup under way is given up, its answer dropped.
    void cancelLookup();
    void openGroup(const MessagingGroup &group);

    QList<MessagingGroup> m_dataSource;
    QString m_cursor;
    bool m_isGettingMore = false;
    // Counts first-page requests: a page asked before the latest one is stale.
    int m_generation = 0;
    // Counts lookups by id: an answer to one given up or overtaken is dropped.
    int m_lookup = 0;
    bool m_lookingUp = false;
    QPointer<GettingMoreFooterView> m_footerView;
};
