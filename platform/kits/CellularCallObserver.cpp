/*
 * Hands out the one app-wide observer, made on first use.
 */
#include "platform/kits/CellularCallObserver.h"

#include "platform/foundation/SharedInstance.h"

CellularCallObserver *CellularCallObserver::shared()
{
    return SharedInstance<CellularCallObserver>::holder().get();
}
