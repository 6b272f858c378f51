#include "tests/platform/messaging/xmpp/OperatorAccounts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace {
QByteArray reply(bool yes)
{
    // The data field is always an empty string, and info is filled only on refusal.
    const QJsonObject answer{{QStringLiteral("code"), yes ? QStringLiteral("200") : QStringLiteral("300")},
                             {QStringLiteral("info"), yes ? QString() : QStringLiteral("用户名或密码错误")},
                             {QStringLiteral("data"), QString()}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
} // namespace

OperatorAccounts &OperatorAccounts::shared()
{
    static QPointer<OperatorAccounts> instance;
    // The QPointer goes null if the instance is deleted, so the next call makes a new one on a new
    // port.
    if (!instance)
        instance = new OperatorAccounts(QCoreApplication::instance());
    return *instance;
}

OperatorAccounts::OperatorAccounts(QObject *parent)
    : QObject(parent)
{
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        if (!m_answering) {
            responder.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
            return;
        }
        // QUrlQuery does not read '+' as a space, so form encoding is undone here first.
        const QUrlQuery form(QString::fromUtf8(request.body()).replace(u'+', u' '));
        const QJsonObject v =
            QJsonDocument::fromJson(form.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded).toUtf8()).object();
        const QString name = v.value(QStringLiteral("loginName")).toString();
        const QString path = request.url().path();
        bool yes = false;
        if (path == QLatin1String("/mirvo/shop/member/login.html")) {
            // Every login attempt counts, including wrong passwords and unknown names.
            ++m_checks[name];
            yes = m_passwords.contains(name) && m_passwords.value(name) == v.value(QStringLiteral("passWord")).toString();
        } else if (path == QLatin1String("/mirvo/shop/member/memberByLoginName.ajax")) {
            yes = m_passwords.contains(name);
        } else {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        responder.write(reply(yes), "application/json");
    });
    // Port 0 lets the system choose a free port; 0 coming back means it could not listen, and the
    // test program stops.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("OperatorAccounts: cannot listen on 127.0.0.1");
}

QString OperatorAccounts::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/mirvo/").arg(m_port);
}
