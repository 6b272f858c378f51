#pragma once

#include "orders/AddressListControllerDelegate.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QTableView>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <concepts>

class AddressListModel;
class QAbstractButton;
class QModelIndex;

// "我的收货地址": the member's delivery addresses on the app server, with add, edit and
// swipe-to-delete. Opened with a delegate (the goods order page) a tapped address goes to it;
// without one the tap only closes the list. The list is fetched anew on every appearance.
class AddressListController : public ViewController {
    Q_OBJECT
public:
    explicit AddressListController(QObject *parent = nullptr);

    // The chosen address goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, AddressListControllerDelegate>
    void setAddrDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_addrDelegate = delegate;
    }
    bool hasAddrDelegate() const { return m_delegateLifetime && m_addrDelegate; }

    // The addresses shown, in the server's order.
    const QList<QVariantMap> &addressArray() const;
    AddressListModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }
    SwipeToDelete *swipeToDelete() const { return m_swipe; }
    PullRefreshView *refreshHeader() const { return m_refreshHeader; }

    void getAddressList();
    void reloadTableView();
    // Pull to refresh: the list empties at once and is fetched again.
    void reloadDataSource();
    // Deletes the address at `index` on the server, then from the list.
    void removeAddr(int index);
    // The edit button of an address row (tag row + 100) opens that address's form.
    void updateAddr(QAbstractButton *button);
    void addAddrBtnClick();
    void backBtnClick();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowTapped(const QModelIndex &index);
    void redraw();
    QWidget *makeCell(int row);

    QPointer<QObject> m_delegateLifetime;
    AddressListControllerDelegate *m_addrDelegate = nullptr;
    AddressListModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<SwipeToDelete> m_swipe;
    QPointer<PullRefreshView> m_refreshHeader;
    QPoint m_pressedAt;
};
