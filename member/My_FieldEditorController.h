#pragma once

#include "member/My_UserInfoControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>

class Timer;

// What the single-field editors of the profile share: the member's id and the profile page
// they report to, the change request (one at a time: quick repeated taps send once), the
// success message, the report of the accepted value and the close one second later.
class My_FieldEditorController : public ViewController {
    Q_OBJECT
public:
    explicit My_FieldEditorController(QObject *parent = nullptr);

    QString memberId() const { return m_memberId; }
    void setMemberId(const QString &memberId) { m_memberId = memberId; }
    // The profile page; kept alive while this editor lives.
    template <typename T>
        requires std::derived_from<T, ViewController> && std::derived_from<T, My_UserInfoControllerDelegate>
    void setUserInfoDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
        m_delegateHold = delegate ? delegate->hold() : nullptr;
    }

    void backPage();
    // True while a change request is out.
    bool isSending() const { return m_sending; }

protected:
    // Sends {key: value}; on acceptance runs `accepted`, shows `success`, reports {key: value}
    // with `row` and closes the page after 1.0 s.
    void submit(const QString &key, const QString &value, const QString &success, int row,
                std::function<void()> accepted = {});
    // The look every editor starts with: title, grey background, back button; a touch on the
    // page outside its fields ends editing.
    void setUpEditor(const QString &title);
    // A right bar button titled `title` that runs `action`.
    void setSubmitItem(const QString &title, std::function<void()> action);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_memberId;
    QPointer<ViewController> m_delegateLifetime;
    My_UserInfoControllerDelegate *m_delegate = nullptr;
    std::shared_ptr<void> m_delegateHold;
    Timer *m_closeTimer;
    bool m_sending = false;
};
