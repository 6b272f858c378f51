/*
 * A robot account's username and optional nickname, compared field by field.
 */
#pragma once

#include <QString>

struct MessagingRobot {
    QString username;
    QString nickname; // may be empty

    bool operator==(const MessagingRobot &other) const = default;
};
