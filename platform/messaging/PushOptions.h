#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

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

    // What a settings page writes back after editing the display style and the do-not-disturb
    // mode and hours of `working` over the service's `current` options: `current` with the
    // style and the period that differ, or nothing when neither does. A mode change counts even
    // with equal hours; the push nickname stays as the service holds it.
    static std::optional<PushOptions> edited(const PushOptions &current, const PushOptions &working);
};
