#pragma once

#include "core/ServerRequest.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class ServerReply;
class QWidget;

// The app server's area tree, one level a request ("shop/area.ajax"): provinces, the cities of
// a province, the districts of a city. Records (AreaRecord) hold at least "id" and "name" and
// are passed on whole. Messages go to NoticeHUD::showError.
class AreaLookup {
public:
    AreaLookup() = delete;

    static const QString kPath;  // "shop/area.ajax"
    static constexpr int kRowHeight = 50;

    // The provinces: "v" holding an empty object, or no form field at all.
    static ServerRequest provinces(bool emptyObject);
    // The children of the area with `id`, sent as given.
    static ServerRequest children(const QVariant &id);
    // The records of an answer: entries that are no object are left out; no list, no records.
    static QList<QVariantMap> records(const ServerReply &reply);
    // An area's "name" as shown.
    static QString name(const QVariantMap &record);

    // One white 50-point row of a picker: the name at `indent` in "#454545", size 15, a
    // disclosure arrow and a thin line along the bottom.
    static QWidget *makeRow(const QString &name, int indent, int width);
};
