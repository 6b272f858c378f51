#pragma once

#include <QDir>
#include <QHttpServer>
#include <QJsonObject>
#include <QObject>
#include <QTextStream>

#include "tools/sample-server/SampleMembers.h"
#include "tools/sample-server/SampleShop.h"

// Serves canned app-server answers from a folder: "/mirvo/<p>" is the file <p> itself, or
// <p>.json as JSON; "/checkVersion" is checkVersion.json; the site root "/" is index.html, the
// operator's website. Nothing outside the folder is served.
class SampleServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    explicit SampleServer(const QDir &root, QObject *parent = nullptr);

    // The port listened on, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    // The answer for a URL path ("/mirvo/shop/index.ajax"); queries play no part. A JSON answer
    // file of the form {"select": key, "answers": {value: answer, ...}, "otherwise": answer}
    // answers by the text of that key in the request's "v" object.
    Answer answer(const QString &urlPath, const QJsonObject &v = {}) const;

private:
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void log(const QHttpServerRequest &request, int status);
    // The run's accepted changes of the sample member's record, replayed in its lookups.
    void rememberMemberChanges(const QString &v);
    QByteArray withMemberChanges(const QByteArray &answer) const;

    QString m_root; // canonical
    QTextStream m_out{stdout};
    SampleShop m_shop;
    SampleMembers m_members;
    QJsonObject m_memberChanges; // member id -> accepted changes
    QHttpServer m_server;
};
