#pragma once

#include <QObject>
#include <QString>

class LocationSource;

// The member's position taken once for a screen that sends it with its page: the first fix
// with a coordinate arrives as the texts the pages take ("%0.8f") and stops the source; later
// fixes are not used. A failure is reported and the source goes on, so a later fix still
// arrives.
class FirstPosition : public QObject {
    Q_OBJECT
public:
    explicit FirstPosition(QObject *parent = nullptr);

    void start();
    // When the screen closes.
    void stop();

Q_SIGNALS:
    void arrived(const QString &latitude, const QString &longitude);
    void failed();

private:
    LocationSource *m_source;
    bool m_arrived = false;
};
