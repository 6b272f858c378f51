#pragma once

#include "core/ServerPageController.h"

#include <QPointer>
#include <QPushButton>

// "活动详情": one activity's page from the app server and the "报名" button that signs the member
// up; a successful sign-up closes the screen. The page's "json:" links are refused unread.
class Home_ActivityDetailController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_ActivityDetailController(QObject *parent = nullptr);

    // Set by the opener before the push.
    QString activityId() const { return m_activityId; }
    void setActivityId(const QString &activityId) { m_activityId = activityId; }

    QPushButton *signUpButton() const { return m_signUp; }
    // True while a sign-up is on its way: further taps send nothing.
    bool isSigningUp() const { return m_signingUp; }

    void baomingMethod();

protected:
    void viewDidLoad() override;

private:
    QString m_activityId;
    QPointer<QPushButton> m_signUp;
    bool m_signingUp = false;
};
