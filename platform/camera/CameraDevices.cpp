/*
 * Hands out the shared instance and builds camera sources: the installed factory's when one is
 * set, else a Qt one.
 */
#include "platform/camera/CameraDevices.h"

#include "platform/camera/QtCameraSource.h"
#include "platform/foundation/SharedInstance.h"

CameraDevices *CameraDevices::shared()
{
    return SharedInstance<CameraDevices>::holder().get();
}

CameraSource *CameraDevices::makeSource(QObject *parent)
{
    if (m_factory)
        return m_factory(parent);
    return new QtCameraSource(parent);
}
