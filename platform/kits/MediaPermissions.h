#pragma once

#include <QObject>

// The member's permissions for the microphone, the camera and the photo library. A desktop asks nobody, so both
// start undetermined, which the app treats as allowed; the platform layer (or a test) sets
// what the system answered.
class MediaPermissions : public QObject {
    Q_OBJECT
public:
    enum class Permission { Undetermined, Denied, Granted };

    using QObject::QObject;

    static MediaPermissions *shared();

    Permission microphone() const { return m_microphone; }
    Permission camera() const { return m_camera; }
    Permission photoLibrary() const { return m_photoLibrary; }
    void setMicrophone(Permission permission) { m_microphone = permission; }
    void setCamera(Permission permission) { m_camera = permission; }
    void setPhotoLibrary(Permission permission) { m_photoLibrary = permission; }

private:
    Permission m_microphone = Permission::Undetermined;
    Permission m_camera = Permission::Undetermined;
    Permission m_photoLibrary = Permission::Undetermined;
};
