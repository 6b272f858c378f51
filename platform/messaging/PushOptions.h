#pragma once

#include <QJsonObject>
#include <QString>

enum class PushDisplayStyle : int { Summary = 0, Details = 1 };
// AllDay is 0-24, Night 22-7, Off has hours -1, -1.
enum class NoDisturbStatus : int { AllDay = 0, Night = 1, Off = 2 };

struct PushOptions {
    QString nickname;
    PushDisplayStyle displayStyle = PushDisplayStyle::Summary;
    NoDisturbStatus noDisturbStatus = NoDisturbStatus::Off;
    int noDisturbStartHour = -1;
    int noDisturbEndHour = -1;

    QJsonObject toJson() const;
    static PushOptions fromJson(const QJsonObject &json);
    bool operator==(const PushOptions &other) const = default;
};
