#include "orders/AreaLookup.h"

#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/ServerReply.h"
#include "platform/foundation/Format.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>

const QString AreaLookup::kPath = QStringLiteral("shop/area.ajax");

namespace {
ServerRequest areaRequest(std::optional<QVariantMap> parameters)
{
    ServerRequest request;
    request.path = AreaLookup::kPath;
    request.parameters = std::move(parameters);
    request.info = ServerRequest::Show::Error;
    request.failure = ServerRequest::Show::Error;
    return request;
}
} // namespace

ServerRequest AreaLookup::provinces(bool emptyObject)
{
    return areaRequest(emptyObject ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt);
}

ServerRequest AreaLookup::children(const QVariant &id)
{
    return areaRequest(QVariantMap{{QStringLiteral("id"), id}});
}

QList<QVariantMap> AreaLookup::records(const ServerReply &reply)
{
    QList<QVariantMap> out;
    for (const QVariant &entry : reply.dataList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            out.append(entry.toMap());
    }
    return out;
}

QString AreaLookup::name(const QVariantMap &record)
{
    const QVariant name = record.value(QStringLiteral("name"));
    return name.isNull() ? QString() : Format::describe(name);
}

QWidget *AreaLookup::makeRow(const QString &name, int indent, int width)
{
    auto *row = new QWidget;
    FormStyle::setBackground(row, Qt::white);
    // Taps go to the list beneath.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *label = new PlainLabel(name, row);
    label->setObjectName(QStringLiteral("areaName"));
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(QStringLiteral("#454545")));
    label->setGeometry(indent, 0, width - indent - 30, kRowHeight);
    auto *arrow = new PlainLabel(row);
    arrow->setPixmap(ImageLibrary::named(QStringLiteral("right_jt"), QSize(8, 13)));
    arrow->setGeometry(width - 23, (kRowHeight - 13) / 2, 8, 13);
    auto *line = new QWidget(row);
    FormStyle::setBackground(line, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    line->setGeometry(0, kRowHeight - 1, width, 1);
    return row;
}
