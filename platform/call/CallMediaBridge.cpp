#include "platform/call/CallMediaBridge.h"

#include <utility>

void CallMediaBridge::drop()
{
    std::lock_guard lock(m_mutex);
    m_live = false;
}

void CallMediaBridge::addGate(GstElement *gate)
{
    std::lock_guard lock(m_mutex);
    if (m_verified)
        g_object_set(gate, "drop", FALSE, nullptr);
    else
        m_gates.push_back(gstRef(gate));
}

void CallMediaBridge::openGates()
{
    std::lock_guard lock(m_mutex);
    m_verified = true;
    for (const GstHandle<GstElement> &gate : std::exchange(m_gates, {}))
        g_object_set(gate.get(), "drop", FALSE, nullptr);
}

bool CallMediaBridge::keepPicture(GstHandle<GstSample> picture, bool local)
{
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return false;
    m_pictures[local ? 1 : 0] = std::move(picture);
    return !std::exchange(m_picturePosted[local ? 1 : 0], true);
}

GstHandle<GstSample> CallMediaBridge::takePicture(bool local)
{
    std::lock_guard lock(m_mutex);
    m_picturePosted[local ? 1 : 0] = false;
    return std::exchange(m_pictures[local ? 1 : 0], nullptr);
}
