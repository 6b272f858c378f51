#pragma once

#include <QObject>

// The phone's own (cellular) calls. A desktop has no phone line, so it never reports; tests
// announce a call with reportIncomingCall. Reports come on the main thread.
class CellularCallObserver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static CellularCallObserver *shared();

    void reportIncomingCall() { Q_EMIT incomingCall(); }

Q_SIGNALS:
    void incomingCall();
};
