#pragma once

#include <QObject>
#include <QString>

// The map service's location source; it is given its API key once at start-up.
class LocationSource : public QObject {
    Q_OBJECT
public:
    static LocationSource *shared();

    void setApiKey(const QString &apiKey);
    QString apiKey() const { return m_apiKey; }

private:
    QString m_apiKey;
};
