/*
 * Turns a failure reason from the messaging service into text for the member. memberText first
 * looks up the reason itself as a translation source under the MessagingError context. Failing
 * that, it uses the translated meaning of the error code, and only then the untranslated reason.
 * codeMeaning supplies those meanings as English source strings marked with QT_TRANSLATE_NOOP,
 * which only tags them for extraction; the lookup happens later, in memberText.
 */
#include "platform/messaging/MessagingError.h"

#include <QCoreApplication>

namespace {
// Must match the context named in each QT_TRANSLATE_NOOP below, or the lookups in memberText find
// nothing.
const char kContext[] = "MessagingError";

// What a code means, for a reason the app's language has no words for (a server's own text).
const char *codeMeaning(MessagingErrorCode code)
{
    switch (code) {
    case MessagingErrorCode::Network:
        return QT_TRANSLATE_NOOP("MessagingError", "no connection to the messaging service");
    case MessagingErrorCode::Timeout:
        return QT_TRANSLATE_NOOP("MessagingError", "the messaging service did not answer in time");
    case MessagingErrorCode::NotFound:
        return QT_TRANSLATE_NOOP("MessagingError", "not found");
    case MessagingErrorCode::NotAllowed:
        return QT_TRANSLATE_NOOP("MessagingError", "not allowed");
    case MessagingErrorCode::InvalidArgument:
        return QT_TRANSLATE_NOOP("MessagingError", "the request is not valid");
    case MessagingErrorCode::AuthenticationFailed:
        return QT_TRANSLATE_NOOP("MessagingError", "the sign-in was refused");
    case MessagingErrorCode::AlreadyExists:
        return QT_TRANSLATE_NOOP("MessagingError", "it exists already");
    case MessagingErrorCode::Busy:
        return QT_TRANSLATE_NOOP("MessagingError", "busy");
    case MessagingErrorCode::FileUnavailable:
        return QT_TRANSLATE_NOOP("MessagingError", "the file is not available");
    case MessagingErrorCode::NotLoggedIn:
        return QT_TRANSLATE_NOOP("MessagingError", "not logged in");
    case MessagingErrorCode::ForbiddenWords:
        return QT_TRANSLATE_NOOP("MessagingError", "the message contains forbidden words");
    case MessagingErrorCode::AlreadyInChatroom:
        return QT_TRANSLATE_NOOP("MessagingError", "already in the chatroom");
    case MessagingErrorCode::TooLong:
        return QT_TRANSLATE_NOOP("MessagingError", "the message is too long");
    case MessagingErrorCode::General:
        break;
    }
    // General, and any value outside the listed cases, gets this generic text.
    return QT_TRANSLATE_NOOP("MessagingError", "the operation failed");
}
} // namespace

QString MessagingError::memberText(MessagingErrorCode code, const QString &reason)
{
    const QByteArray source = reason.toUtf8();
    const QString translated = QCoreApplication::translate(kContext, source.constData());
    // QCoreApplication::translate hands back its source unchanged when no translation exists, so a
    // different string means the reason was translated; a translation spelled exactly like its
    // source is treated as missing.
    if (translated != reason)
        return translated;
    const char *meaning = codeMeaning(code);
    const QString general = QCoreApplication::translate(kContext, meaning);
    // The same test applies to the code's meaning: with no translation loaded, for example in an
    // English app, the raw reason wins over the English meaning.
    return general != QLatin1String(meaning) ? general : reason;
}
