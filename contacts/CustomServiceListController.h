#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

class QStandardItemModel;

// "客服列表": the five customer-service accounts of the app's areas, fixed in the app, above a
// hint row. Tapping an account opens a one-to-one chat with it. The conversation list pushes it.
class CustomServiceListController : public ViewController {
    Q_OBJECT
public:
    struct Account {
        QString loginName;
        QString nickName;
        QString head;
    };

    explicit CustomServiceListController(QObject *parent = nullptr);

    // Filled when the view loads.
    const QList<Account> &dataSource() const { return m_dataSource; }
    // One row per account, then the hint row.
    QStandardItemModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tabelView; }

    // The accounts the list shows, fixed in the app.
    static const QList<Account> &accounts();
    static bool isCustomServiceAccount(const QString &username);
    static QString hintText();
    void backBtn();

protected:
    void viewDidLoad() override;

private:
    // Every row's cell, at the list's present width.
    void makeCells();
    QWidget *makeCell(int row);
    void rowTapped(int row);

    QList<Account> m_dataSource;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tabelView;
};
