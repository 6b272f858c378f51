/*
 * Hands out the shared session; while the test flag is set it refuses activation changes and keeps
 * the old state.
 */
#include "platform/media/AudioSession.h"

#include "platform/foundation/SharedInstance.h"

AudioSession *AudioSession::shared()
{
    return SharedInstance<AudioSession>::holder().get();
}

bool AudioSession::setActive(bool active)
{
    if (m_refuses)
        return false;
    m_active = active;
    return true;
}
