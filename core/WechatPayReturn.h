#pragma once

#include "core/CustomWechatPayDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

// Where a WeChat Pay result goes once the shell has it: the payment screen whose request it
// answers, and no other. A screen registers as it sends its request; the shell delivers with
// the request the result names. Neither needs the other.
class WechatPayReturn : public QObject {
    Q_OBJECT
public:
    static WechatPayReturn *shared();

    // `delegate` waits for the result of the request `requestId` (its prepay id), replacing any
    // screen that waited before. Only an object whose end can be seen is kept; a screen is held
    // open until replaced.
    void setDelegate(CustomWechatPayDelegate *delegate, const QString &requestId);
    CustomWechatPayDelegate *delegate() const;
    QString requestId() const { return m_requestId; }
    // Hands the pay response's error code to the screen that sent `requestId`, if it still
    // exists, once; a result of any other request goes nowhere.
    void deliver(const QString &requestId, int errCode);

private:
    QPointer<QObject> m_delegate;
    QString m_requestId;
    std::shared_ptr<void> m_hold;
};
