#include "core/WechatPayReturn.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/ui/ViewController.h"

WechatPayReturn *WechatPayReturn::shared()
{
    return SharedInstance<WechatPayReturn>::holder().get();
}

void WechatPayReturn::setDelegate(CustomWechatPayDelegate *delegate)
{
    auto *object = dynamic_cast<QObject *>(delegate);
    if (delegate && !object)
        qWarning("A WeChat Pay delegate must be a QObject");
    m_delegate = object;
    auto *screen = qobject_cast<ViewController *>(object);
    m_hold = screen ? screen->hold() : nullptr;
}

CustomWechatPayDelegate *WechatPayReturn::delegate() const
{
    return dynamic_cast<CustomWechatPayDelegate *>(m_delegate.data());
}

void WechatPayReturn::deliver(int errCode)
{
    if (CustomWechatPayDelegate *target = delegate())
        target->callBackCustomWechatPayDelegate(errCode);
}
