/*
 * Returns the single permissions object that SharedInstance holds.
 */
#include "platform/kits/MediaPermissions.h"

#include "platform/foundation/SharedInstance.h"

MediaPermissions *MediaPermissions::shared()
{
    return SharedInstance<MediaPermissions>::holder().get();
}
