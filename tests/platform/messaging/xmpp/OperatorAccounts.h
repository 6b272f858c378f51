#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QString>

// The operator's app server as the messaging server asks it about accounts
// (tools/xmpp-server/mod_auth_app_server.lua): "shop/member/login.html" answers "200" for a
// member's name and password, "shop/member/memberByLoginName.ajax" for a member's name. The
// tests say who is a member, with which password, as the app server would after a checked
// registration, a password change or a reset. One per test program, on a free loopback port.
class OperatorAccounts : public QObject {
    Q_OBJECT
public:
    static OperatorAccounts &shared();

    // Its base URL, "http://127.0.0.1:<port>/mirvo/".
    QString url() const;
    // Makes the member `username`, or sets its password.
    void setPassword(const QString &username, const QString &password) { m_passwords.insert(username, password); }
    // Off, it answers every request with HTTP 503, as an app server that is down.
    void setAnswering(bool answering) { m_answering = answering; }
    // Password checks asked for `username` so far.
    int passwordChecks(const QString &username) const { return m_checks.value(username); }

private:
    explicit OperatorAccounts(QObject *parent);

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QString> m_passwords;
    QHash<QString, int> m_checks;
    bool m_answering = true;
};
