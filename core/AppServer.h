#pragma once

#include "core/ServerReply.h"
#include "core/ServerRequest.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>

struct HttpError;

// The app-server request convention, shared by every request site: form POST of "v" below
// `ServerBaseURL`, the answer read as a ServerReply, failures shown in the screen's channel.
// The sender (a screen or a service) is held until its callbacks have run; a screen closed
// meanwhile still shows its messages.
class AppServer {
public:
    AppServer() = delete;

    // The app server's root (https unless the settings say http) + "mirvo/".
    static QString ServerBaseURL();
    // A path, page or relative image path joined to the base URL.
    static QUrl urlForPath(const QString &path);

    using Success = std::function<void(const ServerReply &reply)>;
    // After the failure was shown: the screen may restore its state (a button, say).
    using Failure = std::function<void()>;

    // `onSuccess` runs only for code "200"; `onFailure` (optional) for every other ending.
    static void send(QObject *sender, const ServerRequest &request, Success onSuccess, Failure onFailure = {});

    // Multipart upload of an image to "file/uploadImgFile.ajax": its PNG bytes (JPEG only when
    // no PNG can be made) in the part "file", "file.jpg", "image/jpeg".
    using UploadSuccess = std::function<void(const ImageUploadReply &reply)>;
    static void uploadImage(QObject *sender, const QImage &image, ServerRequest::Channel channel,
                            UploadSuccess onSuccess, Failure onFailure = {});

    // What the member reads when a request fails (the detail goes to the log): one text for no
    // connection, one for a time-out, one for an unreadable answer, the general one otherwise.
    static QString failureText(const HttpError &error);
    static QString unreadableText();

    // The "v" field: the request as pretty-printed JSON text.
    static QString encodeParameters(const QVariantMap &parameters);
    // A copy fit for the console: passwords and personal data (names, login names, phone
    // numbers, addresses, birthdays, identity numbers) replaced, lists by their length.
    static QVariant redactedForLog(const QVariant &value);
    // The console line for an answer: redacted and cut to 4 KB with its length, or for other
    // members' records the number of entries in "data" only.
    static QString answerForLog(const QVariant &answer, ServerRequest::Log mode);
};
