#pragma once

#include "member/Coop_ApplyForm.h"

// "代理申请": a member applies to be the operator's agent for one city. No agreement; the
// account type is asked for but has no key in the request.
class Coop_AgentController : public Coop_ApplyForm {
    Q_OBJECT
public:
    // The two identity-card slots.
    static constexpr int kFrontSlot = 210;
    static constexpr int kBackSlot = 211;

    explicit Coop_AgentController(QObject *parent = nullptr);
};
