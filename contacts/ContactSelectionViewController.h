#pragma once

#include "core/EMChooseViewController.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>

class EMRemarkImageView;

// The buddies to invite into a group, ticked in the list or in its search results, the chosen
// ones shown as tiles in a strip with the done button. Members already in the group come
// ticked, cannot be unticked and are not reported.
class ContactSelectionViewController : public EMChooseViewController {
    Q_OBJECT
public:
    // `blockSelectedUsernames`: the group's current members.
    explicit ContactSelectionViewController(const QStringList &blockSelectedUsernames = {}, QObject *parent = nullptr);

    // Not empty and one of the pre-chosen members.
    bool isBlockUsername(const QString &username) const;

    const QStringList &contactsSource() const { return m_contactsSource; }
    const QStringList &selectedContacts() const { return m_selectedContacts; }
    EMSearchBar *searchBar() const { return m_searchBar; }
    EMSearchDisplayController *searchController() const { return m_searchController; }
    QPushButton *doneButton() const { return m_doneButton; }
    QScrollArea *footerScrollView() const { return m_footerScrollView; }
    // The strip's tiles, in the order of selectedContacts.
    QList<EMRemarkImageView *> footerTiles() const;
    // Whether a row of the list shows its tick.
    bool isTicked(const QString &username) const;

    void doneAction();
    void back();

protected:
    void viewDidLoad() override;
    QWidget *makeRow(const QString &record) override;
    void rowTapped(const QString &record) override;

private:
    void loadDataSource();
    void setUpSearch();
    void setChosen(const QString &username, bool chosen);
    void reloadFooterView();
    void refreshTicks();
    void placeViews();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QStringList m_blockSelectedUsernames;
    QStringList m_contactsSource;
    QStringList m_selectedContacts;
    QPointer<EMSearchBar> m_searchBar;
    QPointer<EMSearchDisplayController> m_searchController;
    QPointer<QWidget> m_footerView;
    QPointer<QScrollArea> m_footerScrollView;
    QPointer<QPushButton> m_doneButton;
};
