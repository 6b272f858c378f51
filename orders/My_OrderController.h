#pragma once

#include "core/ServerPageController.h"

#include <QPointer>
#include <QStringList>

class QButtonGroup;

// "我的订单": the member's orders of one kind at a time, the app server's list page under three
// segments; an order tapped in the page opens the detail page of the segment selected then.
// After an order was paid, confirmed, evaluated or refunded above it, the list of the current
// segment is read again when the member comes back to it.
class My_OrderController : public ServerPageController {
    Q_OBJECT
public:
    explicit My_OrderController(QObject *parent = nullptr);

    int currentPageItem() const { return m_currentPageItem; }
    QStringList buttonNames() const { return m_buttonNames; }
    QWidget *segmentedControlView();

    // The value-changed action of the segments.
    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;

    // The list page's URL for a segment: "orderType" by the segment ("0" outside them) and the
    // member's id.
    static QString pageURL(int segment);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void reloadIfStale();

    int m_currentPageItem = 0;
    // An order changed since the list was loaded.
    bool m_stale = false;
    const QStringList m_buttonNames{QStringLiteral("名师订单"), QStringLiteral("牌馆订单"), QStringLiteral("商城订单")};
    QPointer<QWidget> m_segmentedControlView;
    QPointer<QButtonGroup> m_segments;
};
