#pragma once

#include "core/MapPointRecord.h"

// Who receives the point the member confirmed on the map picker.
class MapWebViewControllerDelegate {
public:
    virtual ~MapWebViewControllerDelegate() = default;
    virtual void callBackMapWebViewRetuanAddr(const MapPointRecord &record) = 0;
};
