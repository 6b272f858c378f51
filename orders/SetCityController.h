#pragma once

#include "core/SetCityControllerDelegate.h"
#include "platform/kits/LocationSource.h"
#include "platform/ui/ViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QString>
#include <QTableView>
#include <QVariantMap>

#include <concepts>

// "设置所在城市": the provinces of the app server's area tree as sections that open on a tap
// and load their cities each time; a city tap hands the city and its province back and
// closes the picker. From the main tab bar it also locates the member, handing back the
// place's city (without "市") and staying open.
class SetCityController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kHeaderTagBase = 100;

    explicit SetCityController(QObject *parent = nullptr);

    // The choice goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, SetCityControllerDelegate>
    void setSetCityDelegate(T *delegate)
    {
        setSetCityDelegate(delegate, delegate);
    }
    // The same with the two sides apart, as the directory of screens hands them over.
    void setSetCityDelegate(QObject *lifetime, SetCityControllerDelegate *delegate)
    {
        m_delegateLifetime = lifetime;
        m_delegate = delegate;
    }
    // YES from the main tab bar: locating the member is offered too.
    void setIsMainPage(bool isMainPage) { m_isMainPage = isMainPage; }
    bool isMainPage() const { return m_isMainPage; }
    // The city shown as current; empty leaves the label as it is.
    void setDefaultCity(const QString &city) { m_defaultCity = city; }
    QString defaultCity() const { return m_defaultCity; }

    QLabel *nowArea() const { return m_nowArea; }
    QPushButton *positionBtn() const { return m_positionBtn; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    const QList<QVariantMap> &dataSource() const { return m_dataSource; }
    const QList<QVariantMap> &Citys() const { return m_citys; }
    // The open province, -1 when none is.
    int selectRow() const { return m_selectRow; }
    // The table row of province `section`'s header.
    int headerRow(int section) const;
    LocationSource *locationManager() const { return m_locationManager; }

    // Loads the provinces.
    void reloadTableView();
    // Opens or closes the province of the tapped header (tag section + 100).
    void reloadRowButtonClick(QAbstractButton *button);
    void positionBtnClick();
    void backPage();

protected:
    void viewDidLoad() override;
    void didClose() override;

private:
    // Loads the cities of the open province.
    void reloadTableViewRow(int section);
    void rowTapped(const QModelIndex &index);
    void located(const QGeoPositionInfo &fix);
    void redraw();
    QWidget *makeHeader(int section, int width);

    QPointer<QObject> m_delegateLifetime;
    SetCityControllerDelegate *m_delegate = nullptr;
    bool m_isMainPage = false;
    QString m_defaultCity;
    QList<QVariantMap> m_dataSource;
    QList<QVariantMap> m_citys;
    int m_selectRow = -1;
    // The province drawn open: its cities came while it was open.
    int m_openLook = -1;
    // Per table row: the province, and the city (-1 for the header).
    QList<QPair<int, int>> m_rows;
    QStandardItemModel *m_model;
    QPointer<QLabel> m_nowArea;
    QPointer<QPushButton> m_positionBtn;
    QPointer<QTableView> m_tableView;
    QPointer<LocationSource> m_locationManager;
};
