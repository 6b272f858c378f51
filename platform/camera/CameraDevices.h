#pragma once

#include <QObject>

#include <functional>

class CameraSource;

// Where screens get their camera: the device's own through QtMultimedia, or what a test
// installs in its place.
class CameraDevices : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<CameraSource *(QObject *parent)>;

    using QObject::QObject;

    static CameraDevices *shared();

    // A new, stopped camera owned by `parent`.
    CameraSource *makeSource(QObject *parent);
    // Replaces the device's camera from now on; an empty factory gives it back.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    // True while a test's camera stands in for the device's.
    bool isReplaced() const { return bool(m_factory); }

private:
    Factory m_factory;
};
