/*
 * Turns an app-server reply's bytes into a JSON map through one shared parser, then reads its
 * "code", "info" and "data" fields from that map. Image-upload replies use the same parser but
 * keep only a success flag and a URL. A parse failure returns nothing and, when a description
 * pointer is given, fills it with the Qt error text and the byte offset.
 */
#include "core/ServerReply.h"

#include "core/AppConfig.h"
#include "platform/foundation/Format.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Fills errorDescription only when the pointer is non-null. On success it returns the document as
// a QVariant: a map for an object, a list for an array.
std::optional<QVariant> parseJson(const QByteArray &bytes, QString *errorDescription)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorDescription)
            *errorDescription = QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (%1 at offset %2)")
                                    .arg(error.errorString())
                                    .arg(error.offset);
        return std::nullopt;
    }
    return document.toVariant();
}
} // namespace

std::optional<ServerReply> ServerReply::fromBytes(const QByteArray &bytes, QString *errorDescription)
{
    const std::optional<QVariant> parsed = parseJson(bytes, errorDescription);
    if (!parsed)
        return std::nullopt;
    ServerReply reply;
    // A top-level array or scalar turns into an empty map here, so the reply still exists and
    // every field reads as invalid.
    reply.m_answer = parsed->toMap();
    return reply;
}

bool ServerReply::isSuccess() const
{
    return Format::describe(code()) == QLatin1String("200");
}

bool ServerReply::hasInfoText() const
{
    // Only a value typed as a string counts, so a numeric "info" or whitespace-only text falls
    // back to kNoInfoText.
    return info().typeId() == QMetaType::QString && !info().toString().trimmed().isEmpty();
}

QString ServerReply::infoText() const
{
    return hasInfoText() ? info().toString() : kNoInfoText;
}

QVariant ServerReply::dataObject() const
{
    return AppConfig::dictionaryWithJsonString(data());
}

QString ServerReply::dataText() const
{
    return data().toString();
}

std::optional<ImageUploadReply> ImageUploadReply::fromBytes(const QByteArray &bytes, QString *errorDescription)
{
    const std::optional<QVariant> parsed = parseJson(bytes, errorDescription);
    if (!parsed)
        return std::nullopt;
    const QVariantMap answer = parsed->toMap();
    ImageUploadReply reply;
    // The flag is a text comparison with "1", so both 1 and "1" count as success.
    reply.success = Format::describe(answer.value(QStringLiteral("success"))) == QLatin1String("1");
    reply.url = answer.value(QStringLiteral("url")).toString();
    return reply;
}
