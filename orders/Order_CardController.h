#pragma once

#include "core/EMTextView.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVariantMap>

class BookingFlow;

// The booking page of a card hall: the hall (picture, name, address, service, price per hour),
// the number of hours, a remark, and the button that creates the order on the app server. A
// paid order goes on to the payment page; a free one returns to the hall.
class Order_CardController : public ViewController {
    Q_OBJECT
public:
    explicit Order_CardController(QObject *parent = nullptr);

    // Set by the opener before the push: the hall's server id and the chosen package's id.
    QString cardId() const { return m_cardId; }
    void setCardId(const QString &cardId) { m_cardId = cardId; }
    QString servicePackageValue() const { return m_servicePackageValue; }
    void setServicePackageValue(const QString &value) { m_servicePackageValue = value; }

    // The hall record as the server sent it; empty until it arrived.
    QVariantMap cardInfo() const { return m_cardInfo; }
    int count() const { return m_count; }
    // The remark as it will be sent: empty while the placeholder shows.
    QString remark() const;

    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *footView() const { return m_footView; }
    QLabel *headImage() const { return m_headImage; }
    QLabel *headName() const { return m_headName; }
    QLabel *headAddr() const { return m_headAddr; }
    QPushButton *callPhoneButton() const { return m_callPhone; }
    QLabel *servicePackage() const { return m_servicePackage; }
    QLabel *packagePrice() const { return m_packagePrice; }
    QLabel *packageCount() const { return m_packageCount; }
    QPushButton *countReduct() const { return m_countReduct; }
    QPushButton *countAdd() const { return m_countAdd; }
    EMTextView *desc() const { return m_desc; }
    QLabel *totalPrice() const { return m_totalPrice; }
    QPushButton *submitButton() const { return m_submitButton; }

    void callPhoneButtonClick();
    void countReductButtonClick();
    void countAddButtonClick();
    void submitButtonClick();
    void backPage();
    void getCardData();

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    void showCardInfo();
    void showCount();
    // The hall's price of the hours chosen, in yuan; 0 when the record has none that reads as a number.
    double amount() const;

    QString m_cardId;
    QString m_servicePackageValue;
    QVariantMap m_cardInfo;
    int m_count = 1;
    BookingFlow *m_booking;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_footView;
    QPointer<QLabel> m_headImage;
    QPointer<QLabel> m_headName;
    QPointer<QLabel> m_headAddr;
    QPointer<QPushButton> m_callPhone;
    QPointer<QLabel> m_servicePackage;
    QPointer<QLabel> m_packagePrice;
    QPointer<QLabel> m_packageCount;
    QPointer<QPushButton> m_countReduct;
    QPointer<QPushButton> m_countAdd;
    QPointer<EMTextView> m_desc;
    QPointer<QLabel> m_totalPrice;
    QPointer<QPushButton> m_submitButton;
};
