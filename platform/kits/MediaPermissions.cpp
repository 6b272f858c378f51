#include "platform/kits/MediaPermissions.h"

#include "platform/foundation/SharedInstance.h"

namespace {
SharedInstance<MediaPermissions> &holder()
{
    static SharedInstance<MediaPermissions> instance;
    return instance;
}
} // namespace

MediaPermissions *MediaPermissions::shared()
{
    return holder().get();
}
