#pragma once

#include <QVariantMap>

// Receives the hall the member picked on the hall list in picker mode.
class Home_PGListControllerDelegate {
public:
    virtual ~Home_PGListControllerDelegate() = default;
    // The hall's record as the page sent it ("name", "address", "xpoint", "ypoint", ...).
    virtual void callBackPGDic(const QVariantMap &hall) = 0;
};
