#pragma once

#include "orders/AddrCityControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QVariantMap>

#include <concepts>

// "选择地区": the region in three steps, province, city, district, each level fetched from the
// app server as it is entered; "上一层" goes back up without a request. The three names, joined,
// go to the delegate, then the picker closes. Leaving by the back button hands nothing back.
class AddrCityController : public ViewController {
    Q_OBJECT
public:
    explicit AddrCityController(QObject *parent = nullptr);

    // The region goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, AddrCityControllerDelegate>
    void setAddrCityDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_addrCityDelegate = delegate;
    }

    // The level asked for: 1 provinces, 2 cities, 3 districts.
    int ceng() const { return m_ceng; }
    // The level whose list the table shows.
    int shownLevel() const { return m_shownLevel; }
    const QList<QVariantMap> &dataSource() const { return m_lists[0]; }
    const QList<QVariantMap> &Citys() const { return m_lists[1]; }
    const QList<QVariantMap> &qu() const { return m_lists[2]; }
    QVariantMap select(int level) const { return m_selected[level - 1]; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }

    // Loads the list of the current level.
    void reloadTableView();
    // "上一层": one level up, from the list already held.
    void reloadTableViewPrev();
    void backPage();

protected:
    void viewDidLoad() override;

private:
    void rowTapped(const QModelIndex &index);
    void reloadRight();
    void showLevel(int level);

    QPointer<QObject> m_delegateLifetime;
    AddrCityControllerDelegate *m_addrCityDelegate = nullptr;
    int m_ceng = 1;
    int m_shownLevel = 1;
    QList<QVariantMap> m_lists[3];
    QVariantMap m_selected[3];
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
};
