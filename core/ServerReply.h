#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The answer of every app-server request: {"code", "data", "info"}.
class ServerReply {
public:
    // The parsed answer, or nothing with the parse error's description when it is not JSON.
    static std::optional<ServerReply> fromBytes(const QByteArray &bytes, QString *errorDescription);

    QVariant code() const { return m_answer.value(QStringLiteral("code")); }
    QVariant data() const { return m_answer.value(QStringLiteral("data")); }
    QVariant info() const { return m_answer.value(QStringLiteral("info")); }
    QVariant answer() const { return m_answer; }

    // Success when the code's text form is exactly "200" (number or text).
    bool isSuccess() const;
    // "info" as the member sees it; kNoInfoText when it is missing, empty or no text.
    QString infoText() const;
    bool hasInfoText() const;
    static inline const QString kNoInfoText = QStringLiteral("请求失败，请稍后再试");

    // "data" parsed a second time: a map for an object, a list for an array, nothing when
    // missing or not JSON (logged).
    QVariant dataObject() const;
    QVariantMap dataMap() const { return dataObject().toMap(); }
    QVariantList dataList() const { return dataObject().toList(); }
    // "data" as plain text (the SMS code, new order numbers).
    QString dataText() const;

private:
    QVariantMap m_answer;
};

// The answer of an image upload: {"success": "1", "url": path relative to the base URL}.
struct ImageUploadReply {
    bool success = false;
    QString url;
    static std::optional<ImageUploadReply> fromBytes(const QByteArray &bytes, QString *errorDescription);
};
