#include "tools/sample-server/SampleServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QUrlQuery>

namespace {
const QString kPrefix = QStringLiteral("/mirvo/");

QByteArray contentTypeFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The app server's agreement pages are JSP pages.
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("jsp"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (suffix == QLatin1String("js"))
        return "application/javascript; charset=utf-8";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("json"))
        return "application/json";
    return "application/octet-stream";
}

// The "v" field: the app sends it in a form body, web pages in the query. Null when absent.
QString fieldV(const QHttpServerRequest &request)
{
    QUrlQuery fields(request.query());
    if (request.value("Content-Type").startsWith("application/x-www-form-urlencoded"))
        fields = QUrlQuery(QString::fromUtf8(request.body()).replace(u'+', u' '));
    if (!fields.hasQueryItem(QStringLiteral("v")))
        return QString();
    return fields.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
}

// What the log may say about "v": its keys only, since values carry passwords and codes.
QString describeV(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        return QStringLiteral("v keys [%1]").arg(document.object().keys().join(QStringLiteral(", ")));
    if (document.isArray())
        return QStringLiteral("v array of %1").arg(document.array().size());
    return QStringLiteral("v (not JSON)");
}

// The answer a selecting file gives for `v` (empty when it has none for it); the file itself
// when it selects nothing.
QByteArray selected(const QByteArray &file, const QJsonObject &v)
{
    const QJsonObject choices = QJsonDocument::fromJson(file).object();
    const QJsonValue key = choices.value(QStringLiteral("select"));
    if (!key.isString() || !choices.value(QStringLiteral("answers")).isObject())
        return file;
    const QJsonValue value = v.value(key.toString());
    const QString text = value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
    const QJsonValue chosen = choices.value(QStringLiteral("answers")).toObject().value(text);
    const QJsonValue answer = chosen.isObject() ? chosen : choices.value(QStringLiteral("otherwise"));
    return answer.isObject() ? QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact) : QByteArray();
}
} // namespace

SampleServer::SampleServer(const QDir &root, QObject *parent)
    : QObject(parent)
    , m_root(root.canonicalPath())
    , m_shop(root)
    , m_members(root, m_out)
{
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
}

quint16 SampleServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}


SampleServer::Answer SampleServer::answer(const QString &urlPath, const QJsonObject &v) const
{
    QString relative;
    if (urlPath.startsWith(kPrefix))
        relative = urlPath.mid(kPrefix.size());
    else if (urlPath == QLatin1String("/checkVersion"))
        relative = QStringLiteral("checkVersion");
    else if (urlPath.isEmpty() || urlPath == QLatin1String("/"))
        relative = QStringLiteral("index.html"); // the operator's website

    if (!relative.isEmpty()) {
        for (const QString &candidate : {relative, relative + QStringLiteral(".json")}) {
            // Canonical paths resolve ".." and links, so nothing outside the root can be reached.
            const QFileInfo info(m_root + u'/' + candidate);
            if (!info.isFile() || !info.canonicalFilePath().startsWith(m_root + u'/'))
                continue;
            QFile file(info.canonicalFilePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray body = candidate.endsWith(QLatin1String(".json")) ? selected(file.readAll(), v) : file.readAll();
            if (!body.isEmpty())
                return Answer{200, contentTypeFor(candidate), body};
        }
    }
    const QString shown = urlPath.startsWith(kPrefix) ? urlPath.mid(kPrefix.size()) : urlPath.mid(1);
    const QJsonObject body{{QStringLiteral("code"), QStringLiteral("404")},
                           {QStringLiteral("info"), QStringLiteral("no sample answer for ") + shown}};
    return Answer{404, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

void SampleServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString v = fieldV(request);
    const QJsonObject parameters = QJsonDocument::fromJson(v.toUtf8()).object();
    Answer reply = answer(request.url().path(), parameters);
    // The address book, the area tree, sign-in and registration answer what was asked.
    const QString path = request.url().path();
    if (path.startsWith(kPrefix)) {
        std::optional<QJsonObject> asked = m_members.answer(path.mid(kPrefix.size()), parameters);
        if (!asked)
            asked = m_shop.answer(path.mid(kPrefix.size()), v);
        if (asked)
            reply = Answer{200, "application/json", QJsonDocument(*asked).toJson(QJsonDocument::Compact)};
    }
    // The sign-in's record too: it is the one the app keeps and names the member by until the
    // next lookup.
    if (path == kPrefix + QLatin1String("shop/member/modifyInfo.ajax"))
        rememberMemberChanges(v);
    else if ((path == kPrefix + QLatin1String("shop/member/memberByLoginName.ajax") ||
              path == kPrefix + QLatin1String("shop/member/memberByLoginNames.ajax") ||
              path == kPrefix + QLatin1String("shop/member/getFriend.ajax") ||
              path == kPrefix + QLatin1String("shop/member/login.html")) &&
             reply.status == 200)
        reply.body = withMemberChanges(reply.body);
    responder.write(reply.body, {{"Content-Type", reply.contentType}}, QHttpServerResponder::StatusCode(reply.status));
    log(request, reply.status);
}

void SampleServer::rememberMemberChanges(const QString &v)
{
    QJsonObject changes = QJsonDocument::fromJson(v.toUtf8()).object();
    const QJsonValue memberId = changes.value(QStringLiteral("memberId"));
    const QString id = memberId.isDouble() ? QString::number(memberId.toDouble(), 'g', 17) : memberId.toString();
    if (id.isEmpty())
        return;
    const QJsonValue password = changes.value(QStringLiteral("passWord"));
    if (password.isString())
        m_members.changePassword(id, password.toString());
    // Neither the ids, the login name nor a password change the record the lookups send back.
    for (const char *key : {"id", "memberId", "loginName", "passWord"})
        changes.remove(QLatin1String(key));
    QJsonObject kept = m_memberChanges.value(id).toObject();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        kept.insert(it.key(), it.value());
    m_memberChanges.insert(id, kept);
}

QByteArray SampleServer::withMemberChanges(const QByteArray &answer) const
{
    if (m_memberChanges.isEmpty())
        return answer;
    QJsonObject body = QJsonDocument::fromJson(answer).object();
    // "data" holds one member's record, or a list of them, as JSON text.
    const QJsonDocument data = QJsonDocument::fromJson(body.value(QStringLiteral("data")).toString().toUtf8());
    // Only a changed member's own record carries the changes.
    bool anyChanged = false;
    const auto changed = [this, &anyChanged](QJsonObject member) {
        const QJsonObject changes = m_memberChanges.value(member.value(QStringLiteral("id")).toString()).toObject();
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            member.insert(it.key(), it.value());
        anyChanged = anyChanged || !changes.isEmpty();
        return member;
    };
    QJsonDocument updated;
    if (data.isObject() && !data.object().isEmpty()) {
        updated.setObject(changed(data.object()));
    } else if (data.isArray()) {
        QJsonArray members;
        for (const QJsonValue &member : data.array())
            members.append(member.isObject() ? QJsonValue(changed(member.toObject())) : member);
        updated.setArray(members);
    }
    if (!anyChanged)
        return answer;
    body.insert(QStringLiteral("data"), QString::fromUtf8(updated.toJson(QJsonDocument::Compact)));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void SampleServer::log(const QHttpServerRequest &request, int status)
{
    const char *method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    // One arg() call: a "%1" in the path must not be taken for a placeholder.
    QString line = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method).toUpper(),
                                                  request.url().path(QUrl::FullyEncoded), QString::number(status));

    const QString v = fieldV(request);
    if (!v.isNull())
        line += u' ' + describeV(v);
    // One request, one line: control characters in keys cannot forge further lines.
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    m_out << line << Qt::endl;
}
