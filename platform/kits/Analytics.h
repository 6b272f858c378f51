#pragma once

#include <QObject>
#include <QString>

// The usage-analytics service. Nothing is sent anywhere from this build: starting it only
// records the configuration, which is all the app ever asks of it.
class Analytics : public QObject {
    Q_OBJECT
public:
    static Analytics *shared();

    void start(const QString &appKey, int reportPolicy, const QString &channelId);  // startWithAppkey:reportPolicy:channelId:
    void setLogEnabled(bool enabled);
    bool isStarted() const { return m_started; }
    QString appKey() const { return m_appKey; }

private:
    QString m_appKey;
    QString m_channelId;
    int m_reportPolicy = 0;
    bool m_started = false;
    bool m_logEnabled = true;
};
