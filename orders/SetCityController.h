#pragma once

#include "orders/SetCityControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <concepts>

// The city picker. Placeholder until the orders screens are built: it keeps what its opener set
// and hands a choice to its delegate, then closes itself.
class SetCityController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The choice goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, SetCityControllerDelegate>
    void setSetCityDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    // YES from the main tab bar: locating the member is offered too.
    void setIsMainPage(bool isMainPage) { m_isMainPage = isMainPage; }
    bool isMainPage() const { return m_isMainPage; }
    // The city shown as current; empty before the first choice.
    void setDefaultCity(const QString &city) { m_defaultCity = city; }
    QString defaultCity() const { return m_defaultCity; }

    // The member chose `city` in `province` (empty after locating).
    void chooseCity(const QVariantMap &city, const QVariantMap &province);

protected:
    void viewDidLoad() override;

private:
    QPointer<QObject> m_delegateLifetime;
    SetCityControllerDelegate *m_delegate = nullptr;
    bool m_isMainPage = false;
    QString m_defaultCity;
};
