#pragma once

#include "core/ServerPageController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

// "<name>详情": one product's page from the app server with a quantity stepper (at least 1) and
// "购买", which hands the product and the quantity to the goods order page. The page's "json:"
// links are refused unread.
class Home_MallDetailController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_MallDetailController(QObject *parent = nullptr);

    // Set by the opener before the push.
    QString mallId() const { return m_mallId; }
    void setMallId(const QString &mallId) { m_mallId = mallId; }
    QString mallName() const { return m_mallName; }
    void setMallName(const QString &mallName) { m_mallName = mallName; }
    QString mallPrice() const { return m_mallPrice; }
    void setMallPrice(const QString &mallPrice) { m_mallPrice = mallPrice; }

    int proCount() const { return m_proCount; }
    QPushButton *jianButton() const { return m_jianButton; }
    QPushButton *jiaButton() const { return m_jiaButton; }
    QLabel *proCountLable() const { return m_proCountLable; }
    QPushButton *buyButton() const { return m_buyButton; }

    void jian();
    void jia();
    void puyProductMethod();

protected:
    void viewDidLoad() override;

private:
    void showCount();

    QString m_mallId;
    QString m_mallName;
    QString m_mallPrice;
    int m_proCount = 1;
    QPointer<QPushButton> m_jianButton;
    QPointer<QPushButton> m_jiaButton;
    QPointer<QLabel> m_proCountLable;
    QPointer<QPushButton> m_buyButton;
};
