#pragma once

#include "core/EMTextView.h"
#include "orders/AddressListControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariantMap>

class BookingFlow;
class QStandardItemModel;

// The goods order page: the delivery address chosen from the member's address book, the
// product with its price and quantity, a remark, and the button that creates the order. A paid
// order goes on to the payment page; a free one returns to the product.
class Order_MallController : public ViewController, public AddressListControllerDelegate {
    Q_OBJECT
public:
    explicit Order_MallController(QObject *parent = nullptr);

    // Set by the opener before the push: the product, its unit price in yuan and the quantity
    // (decimal texts).
    QString productId() const { return m_productId; }
    void setProductId(const QString &id) { m_productId = id; }
    QString productName() const { return m_productName; }
    void setProductName(const QString &name) { m_productName = name; }
    QString productPrice() const { return m_productPrice; }
    void setProductPrice(const QString &price) { m_productPrice = price; }
    QString productCount() const { return m_productCount; }
    void setProductCount(const QString &count) { m_productCount = count; }

    // The address chosen last; empty until one is.
    QVariantMap addr() const { return m_addr; }
    // The remark as it will be sent: empty while the placeholder shows.
    QString remark() const;

    QTableView *tableView() const { return m_tableView; }
    // The remark view, made with the table's last row.
    EMTextView *bzTF() const { return m_bzTF; }
    QLabel *totalLab() const { return m_totalLab; }
    QLabel *priceLab() const { return m_priceLab; }
    QPushButton *submitButton() const { return m_submitButton; }

    // AddressListControllerDelegate: the address the member chose in the address book.
    void getSelectAddrItem(const QVariantMap &item) override;
    void submitButtonClick();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRows();
    void didSelectRow(int row);
    QWidget *cellForRow(int row);
    int heightForRow(int row) const;
    void reloadRow(int row);
    double amount() const;

    QString m_productId;
    QString m_productName;
    QString m_productPrice;
    QString m_productCount;
    QVariantMap m_addr;
    QStringList m_dataSource;
    BookingFlow *m_booking;

    QStandardItemModel *m_model = nullptr;
    QPointer<QTableView> m_tableView;
    QPointer<EMTextView> m_bzTF;
    QPointer<QLabel> m_totalLab;
    QPointer<QLabel> m_priceLab;
    QPointer<QPushButton> m_submitButton;
};
