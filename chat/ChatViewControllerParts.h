#pragma once

// What the ChatViewController*.cpp files share; no other file includes it.

#include "chat/MessageModel.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace {
const QString kIsShowPicker = QStringLiteral("isShowPicker");

inline qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline MessageModelPtr modelIn(const QVariant &row)
{
    return row.value<MessageModelPtr>();
}
} // namespace
