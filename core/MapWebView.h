#pragma once

#include "core/MapPointRecord.h"
#include "core/MapWebViewControllerDelegate.h"
#include "core/ServerPageController.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <optional>

// "地图": the app server's map page, on which the member picks a place; "确定" hands the last
// point picked to the delegate and closes the screen, the back button closes it silently.
//
//     auto *picker = new MapWebView;
//     picker->setMapWebViewDelegate(this);
//     navigationController()->pushViewController(picker, true);
//
// The page reports each pick as a message {"address": ..., "lnglat": "<lat>,<lon>"}; one
// without an address, or whose "lnglat" is not exactly two parts, is ignored.
class MapWebView : public ServerPageController {
    Q_OBJECT
public:
    explicit MapWebView(QObject *parent = nullptr);

    // The answer goes to `delegate` while it lives; the screen does not keep it alive.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, MapWebViewControllerDelegate>
    void setMapWebViewDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    MapWebViewControllerDelegate *mapWebViewDelegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    // The point picked so far; nothing before the first valid message.
    std::optional<MapPointRecord> addr() const { return m_addr; }

    void submitButtonClick();
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    std::optional<MapPointRecord> m_addr;
    QPointer<QObject> m_delegateLifetime;
    MapWebViewControllerDelegate *m_delegate = nullptr;
};
