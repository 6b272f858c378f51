#pragma once

#include "core/CustomWechatPayDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>

// Where a WeChat Pay result goes once the shell has it: the payment screen that registered
// last. The shell delivers, the orders screens register, and neither needs the other.
class WechatPayReturn : public QObject {
    Q_OBJECT
public:
    static WechatPayReturn *shared();

    // Only an object whose end can be seen is kept; a screen is held open until replaced.
    void setDelegate(CustomWechatPayDelegate *delegate);
    CustomWechatPayDelegate *delegate() const;
    // Hands the pay response's error code to the registered screen, if it still exists.
    void deliver(int errCode);

private:
    QPointer<QObject> m_delegate;
    std::shared_ptr<void> m_hold;
};
