#pragma once

#include <QObject>

// The proximity sensor that tells when the phone is held to the ear. A desktop has none:
// monitoring cannot be switched on and no change is ever reported. Tests give it one.
class ProximitySensor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static ProximitySensor *shared();

    bool isAvailable() const { return m_available; }
    // Switching on fails (stays off) without a sensor.
    void setMonitoringEnabled(bool enabled) { m_monitoring = enabled && m_available; }
    bool isMonitoringEnabled() const { return m_monitoring; }
    bool proximityState() const { return m_close; }

    // Tests: a device with a sensor, and the sensor's readings.
    void setAvailable(bool available);
    void report(bool close);

Q_SIGNALS:
    void stateChanged(bool close);

private:
    bool m_available = false;
    bool m_monitoring = false;
    bool m_close = false;
};
