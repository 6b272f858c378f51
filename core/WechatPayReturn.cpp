/*
 * Keeps one waiting payment delegate with its request id, and hands a WeChat Pay result to it only
 * when the result's id matches. setDelegate stores the delegate behind a guarded QObject pointer
 * and, when it is a ViewController, a hold that keeps the screen open. deliver clears the
 * delegate, the id and the hold before it calls back, so a second result for the same id is
 * dropped.
 */
#include "core/WechatPayReturn.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/ui/ViewController.h"

#include <utility>

WechatPayReturn *WechatPayReturn::shared()
{
    return SharedInstance<WechatPayReturn>::holder().get();
}

void WechatPayReturn::setDelegate(CustomWechatPayDelegate *delegate, const QString &requestId)
{
    // The QPointer can only see the end of a QObject. A delegate that is not one is dropped with a
    // warning, and the request id is cleared with it.
    auto *object = dynamic_cast<QObject *>(delegate);
    if (delegate && !object)
        qWarning("A WeChat Pay delegate must be a QObject");
    m_delegate = object;
    m_requestId = object ? requestId : QString();
    auto *screen = qobject_cast<ViewController *>(object);
    // Any earlier screen's hold is released here as the new one replaces it.
    m_hold = screen ? screen->hold() : nullptr;
}

CustomWechatPayDelegate *WechatPayReturn::delegate() const
{
    return dynamic_cast<CustomWechatPayDelegate *>(m_delegate.data());
}

void WechatPayReturn::deliver(const QString &requestId, int errCode)
{
    CustomWechatPayDelegate *target = delegate();
    // An empty id never matches, even when nothing is registered under one.
    if (!target || requestId.isEmpty() || requestId != m_requestId) {
        qInfo("A WeChat Pay result for no waiting payment page was dropped");
        return;
    }
    // One result per request: the screen is let go before it hears it.
    m_delegate.clear();
    m_requestId.clear();
    // The hold is moved into a local, so the screen stays alive through its own callback and is
    // released when deliver returns.
    const std::shared_ptr<void> hold = std::exchange(m_hold, nullptr);
    target->callBackCustomWechatPayDelegate(errCode);
}
