#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

// One request as FakeAppServer saw it, decoded the way the app server would read it.
struct RecordedRequest {
    struct Part {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray data;
    };

    QString method; // "GET", "POST", ...
    // The URL path after "/mirvo/" ("shop/index.ajax"), else the path without its leading "/".
    QString path;
    QUrlQuery query;
    QString contentType;
    QByteArray body;
    // The fields of an "application/x-www-form-urlencoded" body, in order.
    QList<QPair<QString, QString>> form;
    // The "v" field (from the form, else from the query) parsed as JSON; the raw
    // text when it is not JSON. Invalid when absent.
    QVariant v;
    bool hasV = false;
    // The parts of a "multipart/form-data" body.
    QList<Part> parts;

    // Decodes the parts of a request the server has read.
    static RecordedRequest decode(const QString &method, const QUrl &url, const QByteArray &contentType,
                                  const QByteArray &body);

    QString formValue(const QString &name) const;
};
