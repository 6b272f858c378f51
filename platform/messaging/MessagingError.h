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
    TooLong = 11, // a message longer than the server takes
    NotLoggedIn = 1002, // a log-off answered with it counts as logged off
    ForbiddenWords = 1015, // a send refused for its content
    AlreadyInChatroom = 1042, // joining a room the member is already in
};

struct MessagingError {
    MessagingErrorCode code = MessagingErrorCode::General;
    // Shown to the member by several screens.
    QString description;

    int number() const { return int(code); }

    // The member's words for a failure the service gives `reason` (its developer's English):
    // the reason in the app's language, else what `code` means in it; the reason itself when
    // the app's language has neither.
    static QString memberText(MessagingErrorCode code, const QString &reason);
};

// Empty on success.
using MessagingStatus = std::optional<MessagingError>;

// Every failure the service reports is made here, in the member's words.
inline MessagingStatus messagingFailure(MessagingErrorCode code, const QString &reason)
{
    return MessagingError{code, MessagingError::memberText(code, reason)};
}

inline MessagingStatus messagingFailure(MessagingErrorCode code, const char *reason)
{
    return messagingFailure(code, QString::fromLatin1(reason));
}

template<typename T>
struct MessagingResult {
    T value{};
    MessagingStatus error;

    bool ok() const { return !error.has_value(); }
};
