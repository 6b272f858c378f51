#pragma once

#include <QString>

#include <optional>

// Error codes the screens act on keep the service's numbers; the embedded service's own
// codes stay below 1000.
enum class MessagingErrorCode : int {
    General = 1,
    Network = 2,
    Timeout = 3,
    NotFound = 4,
    NotAllowed = 5,
    InvalidArgument = 6,
    AuthenticationFailed = 7,
    AlreadyExists = 8,
    Busy = 9,
    FileUnavailable = 10,
    NotLoggedIn = 1002, // a log-off answered with it counts as logged off
    ForbiddenWords = 1015, // a send refused for its content
    AlreadyInChatroom = 1042, // joining a room the member is already in
};

struct MessagingError {
    MessagingErrorCode code = MessagingErrorCode::General;
    // Shown to the member by several screens.
    QString description;

    int number() const { return int(code); }
};

// Empty on success.
using MessagingStatus = std::optional<MessagingError>;

inline MessagingStatus messagingFailure(MessagingErrorCode code, const QString &description)
{
    return MessagingError{code, description};
}

inline MessagingStatus messagingFailure(MessagingErrorCode code, const char *description)
{
    return messagingFailure(code, QString::fromLatin1(description));
}

template<typename T>
struct MessagingResult {
    T value{};
    MessagingStatus error;

    bool ok() const { return !error.has_value(); }
};
