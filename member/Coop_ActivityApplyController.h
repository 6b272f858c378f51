#pragma once

#include "member/Coop_ApplyForm.h"

// "活动申请": a member or an organisation applies to hold a card-game activity. The sign-up
// days bound each other: the first day from today up to the last day, the last day from the
// first day (or today).
class Coop_ActivityApplyController : public Coop_ApplyForm {
    Q_OBJECT
public:
    static constexpr int kPosterSlot = 210;
    static constexpr int kCoverSlot = 211;

    explicit Coop_ActivityApplyController(QObject *parent = nullptr);

protected:
    void dateBounds(const QString &field, QDate *minimum, QDate *maximum) const override;
};
