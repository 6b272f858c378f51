#pragma once

#include "orders/OrderRecord.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

#include <functional>

class ServerReply;

// The flow the three order detail pages share: the order loaded by its id, its head (picture,
// name, address, phone), its rows, and the one action its status allows (付款, 确认收货, 评价)
// with the refund request beside it. Each page states its order type and rows and what its
// hand-offs carry.
class OrderDetailController : public ViewController {
    Q_OBJECT
public:
    // What one label shows of the record.
    using Fill = std::function<QString(const OrderRecord &record)>;
    // One label of the page: its caption (none in the head), its view name and its fill. A row
    // without a fill keeps what the page puts there itself.
    struct Row {
        QString caption;
        QString view;
        Fill fill;
        bool highlighted = false;
        // The status text: written again whenever the status changes on the page.
        bool followsStatus = false;
    };
    struct Kind {
        OrderType type;
        QString orderTypeValue;  // the payment's subject: "牌馆订单" and the like
        QString subjectKey;      // the record key of the ordered hall, teacher or product
        QList<Row> headRows;     // beside the picture
        QList<Row> rows;         // top to bottom; the last one ends the page
        bool hasPhone = true;
        bool hasMessage = false;
        // The picture through the app's image cache (kept for later pages) rather than the
        // remote-image cache.
        bool imageFromAppCache = false;
    };

    // Fills: `format` with the record's `key` ("%@", "¥%@"); the status text of the value as
    // the record holds it.
    static Fill field(const QString &key, const QString &format = QStringLiteral("%@"));
    static Fill statusText();
    // The row of the status text, in the page's colour, following every status change.
    static Row statusRow(const QString &caption, const QString &view);

    // Set by the opener before the push.
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId) { m_orderId = orderId; }

    const Kind &kind() const { return m_kind; }
    OrderRecord record() const { return m_record; }

    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *footView() const { return m_footView; }
    QLabel *headImage() const { return m_headImage; }
    QPushButton *phoneButton() const { return m_phoneButton; }
    QPushButton *messageButton() const { return m_messageButton; }
    QPushButton *submitButton() const { return m_submitButton; }
    QPushButton *refundButton() const { return m_refundButton; }
    // The value label of a row, by its view name ("orderNo", "orderStatu", ...).
    QLabel *rowLabel(const QString &view) const { return m_rowLabels.value(view); }

    // OrderStatusChangeDelegate: applies `status` to the record and the buttons.
    void OrderStatusChange(int status);

    void getOrderData();
    void submitButtonClick();
    void refundButtonClick();
    void headImageClick();
    void phoneButtonClick();
    virtual void messageButtonClick() {}
    void backPage();

protected:
    OrderDetailController(const Kind &kind, QObject *parent);

    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The payment's description of this order.
    virtual QString paymentName() const = 0;
    // The page of the ordered hall, teacher or product, opened from the picture.
    virtual ViewController *subjectPage() const = 0;
    // Runs after every status change (the teacher page shows the address once paid).
    virtual void statusApplied(int status) { Q_UNUSED(status) }

private:
    void buildViews();
    QLabel *addRowLabel(const Row &row, QWidget *parent);
    void fill();
    void showImage();
    void confirmReceipt();
    void push(ViewController *screen);

    Kind m_kind;
    QString m_orderId;
    OrderRecord m_record;
    bool m_confirming = false;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_footView;
    QPointer<QLabel> m_headImage;
    QPointer<QPushButton> m_phoneButton;
    QPointer<QPushButton> m_messageButton;
    QPointer<QWidget> m_buttonStrip;
    QPointer<QPushButton> m_submitButton;
    QPointer<QPushButton> m_refundButton;
    QHash<QString, QPointer<QLabel>> m_rowLabels;
};
