/*
 * Implements the steps shared by single-field profile editors. Subclasses call setUpEditor and
 * setSubmitItem while building their page, then submit with one key and value. On acceptance,
 * submit runs the subclass's callback, shows the message, reports the change to the profile page
 * and starts the one-shot close timer.
 */
#include "member/My_FieldEditorController.h"

#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "member/MemberInfoChange.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QEvent>

My_FieldEditorController::My_FieldEditorController(QObject *parent)
    : ViewController(parent)
    , m_closeTimer(new Timer(this))
{
    // With one shot at 1000 ms, backPage runs once, one second after a success. The timer is
    // parented to this editor, so it dies with it.
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(1000);
    connect(m_closeTimer, &Timer::timeout, this, &My_FieldEditorController::backPage);
}

void My_FieldEditorController::setUpEditor(const QString &title)
{
    setTitle(title);
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    view()->installEventFilter(this);
}

void My_FieldEditorController::setSubmitItem(const QString &title, std::function<void()> action)
{
    auto *item = new BarButtonItem(title);
    item->setAction(this, std::move(action));
    navigationItem()->setRightBarButtonItem(item);
}

bool My_FieldEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress)
        endEditing();
    return ViewController::eventFilter(watched, event);
}

void My_FieldEditorController::backPage()
{
    // Stopping the timer means a back tap during the one-second wait is not followed by a second
    // close.
    m_closeTimer->stop();
    NavigationController *navigation = navigationController();
    // The editor pops only while it is on top, so a late timer does not pop a page pushed over it.
    if (navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

void My_FieldEditorController::submit(const QString &key, const QString &value, const QString &success, int row,
                                      std::function<void()> accepted)
{
    // One request at a time; m_sending is cleared in both the accept and refuse callbacks.
    if (m_sending)
        return;
    m_sending = true;
    MemberInfoChange::send(
        this, m_memberId, {{key, value}},
        [this, key, value, success, row, accepted](const QVariantMap &) {
            m_sending = false;
            if (accepted)
                accepted();
            NoticeHUD::showSuccess(success);
            // m_delegateLifetime becomes null when the profile page is destroyed, so the report is
            // skipped then instead of calling a dead object.
            if (m_delegate && m_delegateLifetime)
                m_delegate->callBack_ModifyUserInfo({{key, value}}, row);
            m_closeTimer->start();
        },
        [this] { m_sending = false; });
}
