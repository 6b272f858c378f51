#pragma once

#include "orders/OrderDetailController.h"

// One teacher booking: the teacher, the project and price per lesson, and the order's state.
// The teacher's address shows once the order is paid; the status text follows every change.
class Order_TeacherDetailController : public OrderDetailController {
    Q_OBJECT
public:
    explicit Order_TeacherDetailController(QObject *parent = nullptr);

    QVariantMap teacherInfo() const { return record().values(); }

    // A text message to the teacher through the phone's composer.
    void messageButtonClick() override;

protected:
    QString paymentName() const override;
    ViewController *subjectPage() const override;
    void statusApplied(int status) override;
};
