/*
 * Sends app-server requests and image uploads through the shared HTTP client, and routes each
 * ending back to the sender's screen. `send` packs the parameters as JSON in the form field "v"
 * and shows the request's waiting indicator. When the answer comes, it hides the indicator, parses
 * a ServerReply and logs it in the request's log mode. It then calls onSuccess for a successful
 * reply, or shows the info text and calls onFailure. Transport and parse failures go through
 * `fail`, which logs the detail and shows a member-facing text. Each callback captures a `Sender`
 * by value, which keeps the screen's hold token alive for as long as the callbacks exist.
 */
#include "core/AppServer.h"

#include "core/AppConfig.h"
#include "core/NoticeHUD.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"

#include <QBuffer>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

namespace {
// Joined to the base URL by urlForPath, so it is relative to ServerBaseURL.
const QString kUploadPath = QStringLiteral("file/uploadImgFile.ajax");
// An answer may be megabytes long; the console gets its start and its length.
constexpr qsizetype kLogLimit = 4096;

// Matching lowers only the looked-up key, so "Mobile" and "MOBILE" both match "mobile". The
// entries must stay lower case to be found at all.
bool isPrivateKey(const QString &key)
{
    // Passwords, and personal data: names, login names (phone numbers), phone numbers,
    // addresses, birthdays, identity numbers, WeChat ids, e-mail addresses, bank accounts.
    static const QStringList keys = {
        QStringLiteral("password"),    QStringLiteral("pwd"),         QStringLiteral("oldpassword"),
        QStringLiteral("newpassword"), QStringLiteral("cardid"),      QStringLiteral("idcard"),
        QStringLiteral("mobile"),      QStringLiteral("landline"),    QStringLiteral("contactsmode"),
        QStringLiteral("tel"),         QStringLiteral("phone"),       QStringLiteral("receivetel"),
        QStringLiteral("wxnumber"),    QStringLiteral("email"),       QStringLiteral("account"),
        QStringLiteral("name"),        QStringLiteral("membername"),  QStringLiteral("nickname"),
        QStringLiteral("realname"),    QStringLiteral("receivename"), QStringLiteral("loginname"),
        QStringLiteral("loginnames"),  QStringLiteral("username"),    QStringLiteral("usernames"),
        QStringLiteral("friendids"),   QStringLiteral("address"),     QStringLiteral("addr"),
        QStringLiteral("birthday"),
    };
    return keys.contains(key.toLower());
}

// A masked value keeps what helps reading a log: how many entries a list held.
QVariant masked(const QVariant &value)
{
    // A list gives its size and a comma-joined string such as "a,b,c" gives 3. An empty list, a
    // string without a comma, or any other type gives 0 and so plain "***".
    qsizetype entries = 0;
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        entries = value.toList().size();
    else if (value.typeId() == QMetaType::QString && value.toString().contains(QLatin1Char(',')))
        entries = value.toString().split(QLatin1Char(',')).size();
    return entries > 0 ? QVariant(QStringLiteral("*** (%1)").arg(entries)) : QVariant(QStringLiteral("***"));
}

void log(const QString &line)
{
    // noquote prints the line as is, without surrounding quotes or escaped characters.
    qDebug().noquote() << line;
}

// What the request's sender needs while the answer is out: its screen (if any) held open.
struct Sender {
    // Becomes null if the sender is destroyed while the request is out.
    QPointer<QObject> object;
    // Null when the sender is not a ViewController, for example a service object; every
    // screen-only path checks it.
    QPointer<ViewController> screen;
    // Shares the token returned by the screen's hold(), so the token lives as long as any copy of
    // this Sender, which means as long as the request's callbacks. It is null for non-screen
    // senders.
    std::shared_ptr<void> hold;

    // The initializer reads `screen` to fill `hold`, which relies on the members being declared in
    // the order object, screen, hold.
    explicit Sender(QObject *sender)
        : object(sender)
        , screen(qobject_cast<ViewController *>(sender))
        , hold(screen ? screen->hold() : nullptr)
    {
    }
};

void showMessage(const Sender &sender, ServerRequest::Channel channel, ServerRequest::Show show, bool isError,
                 const QString &text)
{
    // Show::Channel is first turned into a concrete show from the channel: NoticeHUD becomes Error
    // or Prompt by isError, Toast becomes Hint, and Silent becomes LogOnly.
    if (show == ServerRequest::Show::Channel) {
        switch (channel) {
        case ServerRequest::Channel::NoticeHUD:
            show = isError ? ServerRequest::Show::Error : ServerRequest::Show::Prompt;
            break;
        case ServerRequest::Channel::Toast:
            show = ServerRequest::Show::Hint;
            break;
        case ServerRequest::Channel::Silent:
            show = ServerRequest::Show::LogOnly;
            break;
        }
    }
    switch (show) {
    case ServerRequest::Show::Prompt:
        NoticeHUD::showPrompt(text);
        break;
    case ServerRequest::Show::Error:
        NoticeHUD::showError(text);
        break;
    case ServerRequest::Show::Hint:
        // A live screen shows the hint itself. A non-screen sender, or a screen already destroyed
        // (the QPointer is then null), falls back to a global toast.
        if (sender.screen)
            sender.screen->showHint(text);
        else
            ProgressHUD::showToast(text);
        break;
    case ServerRequest::Show::Channel:
    case ServerRequest::Show::LogOnly:
        break;
    }
}

// An unreadable answer or a transport failure: the detail logged, the member's text shown in
// the screen's channel.
void fail(const Sender &sender, ServerRequest::Channel channel, ServerRequest::Show show, const QString &detail,
          const QString &text, const AppServer::Failure &onFailure)
{
    log(Format::string(QStringLiteral("====error:%@"), detail));
    showMessage(sender, channel, show, true, text);
    // onFailure runs only after the message is shown, so the screen restores its state behind the
    // visible message.
    if (onFailure)
        onFailure();
}

void startWaiting(const Sender &sender, const ServerRequest &request)
{
    switch (request.waiting) {
    case ServerRequest::Waiting::NoticeHUD:
        NoticeHUD::show(request.waitingHint);
        break;
    case ServerRequest::Waiting::HudInView:
        // HudInView needs a screen. For any other sender nothing is shown, and stopWaiting skips
        // the hide in the same way.
        if (sender.screen)
            sender.screen->showHudInView(sender.screen->view(), request.waitingHint);
        break;
    case ServerRequest::Waiting::None:
        break;
    }
}

// Mirrors startWaiting with the same captured request, so the indicator that was started is the
// one dismissed. Both callbacks call it first, before any message appears.
void stopWaiting(const Sender &sender, const ServerRequest &request)
{
    switch (request.waiting) {
    case ServerRequest::Waiting::NoticeHUD:
        NoticeHUD::dismiss();
        break;
    case ServerRequest::Waiting::HudInView:
        if (sender.screen)
            sender.screen->hideHud();
        break;
    case ServerRequest::Waiting::None:
        break;
    }
}
} // namespace

QString AppServer::ServerBaseURL()
{
    // Plain concatenation with no separator inserted, so the root's own trailing slash decides how
    // "mirvo/" joins it.
    return BuildSettings::appServerRoot() + QStringLiteral("mirvo/");
}

QUrl AppServer::urlForPath(const QString &path)
{
    return QUrl(ServerBaseURL() + path);
}

QString AppServer::failureText(const HttpError &error)
{
    // Status and Other fall through to ServerReply's general text, so an HTTP status error reads
    // the same as an unknown failure.
    switch (error.kind) {
    case HttpError::Kind::NoConnection:
        return QStringLiteral("网络连接失败，请检查网络后重试");
    case HttpError::Kind::TimedOut:
        return QStringLiteral("请求超时，请稍后再试");
    case HttpError::Kind::Insecure:
        return QStringLiteral("无法建立安全连接，请稍后再试");
    case HttpError::Kind::Status:
    case HttpError::Kind::Other:
        break;
    }
    return ServerReply::kNoInfoText;
}

QString AppServer::unreadableText()
{
    return QStringLiteral("服务器返回的数据有误，请稍后再试");
}

QString AppServer::encodeParameters(const QVariantMap &parameters)
{
    return AppConfig::dictionaryToJson(parameters);
}

QVariant AppServer::redactedForLog(const QVariant &value)
{
    // Map values under private keys are masked whole, including nested maps or lists under such a
    // key. All other values are redacted recursively.
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = isPrivateKey(it.key()) ? masked(it.value()) : redactedForLog(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &entry : list)
            entry = redactedForLog(entry);
        return list;
    }
    // "data" is JSON text of its own: look inside it too.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('['))) {
            QJsonParseError error{};
            const QJsonDocument inner = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error == QJsonParseError::NoError)
                return Format::describe(redactedForLog(inner.toVariant()));
        }
    }
    return value;
}

QString AppServer::answerForLog(const QVariant &answer, ServerRequest::Log mode)
{
    // In Count mode a "data" list gives its size, a map gives 1 and anything else gives 0. For
    // example, a list of 12 logs "=======data: 12 records".
    if (mode == ServerRequest::Log::Count) {
        const QVariant data = answer.toMap().value(QStringLiteral("data"));
        qsizetype count = 0;
        if (data.typeId() == QMetaType::QVariantList)
            count = data.toList().size();
        else if (data.typeId() == QMetaType::QVariantMap)
            count = 1;
        return Format::string(QStringLiteral("=======data: %d records"), static_cast<int>(count));
    }
    const QString text = Format::string(QStringLiteral("=======data:%@"), redactedForLog(answer));
    // A 10000-character line becomes its first 4096 characters plus "… (10000 characters)". The
    // length reported is the one before cutting.
    if (text.size() <= kLogLimit)
        return text;
    return text.left(kLogLimit) + Format::string(QStringLiteral("… (%d characters)"), static_cast<int>(text.size()));
}

void AppServer::send(QObject *sender, const ServerRequest &request, Success onSuccess, Failure onFailure)
{
    // The sender is required: its screen, hint and hold all derive from it, and it is handed to
    // the client with the post.
    Q_ASSERT(sender);
    const Sender held(sender);
    HttpClient::FormFields fields;
    // Without parameters no "v" field is sent at all, while an empty map still sends one.
    if (request.parameters)
        fields.append({QStringLiteral("v"), encodeParameters(*request.parameters)});
    startWaiting(held, request);

    HttpClient::shared()->postForm(
        urlForPath(request.path), fields, sender,
        [held, request, onSuccess, onFailure](const QByteArray &body) {
            stopWaiting(held, request);
            QString parseError;
            const std::optional<ServerReply> reply = ServerReply::fromBytes(body, &parseError);
            if (!reply) {
                fail(held, request.channel, request.failure, parseError, AppServer::unreadableText(), onFailure);
                return;
            }
            // Logging comes before the success check, so answers with a failing code are logged
            // too.
            if (request.log != ServerRequest::Log::None)
                log(answerForLog(reply->answer(), request.log));
            if (!reply->isSuccess()) {
                if (!reply->hasInfoText())
                    log(Format::string(QStringLiteral("====error:no info in an answer with code %@"), reply->code()));
                // This path passes isError as false, so on the NoticeHUD channel a non-200 answer
                // shows as a prompt rather than an error. The text shows even when the answer
                // carried no info.
                showMessage(held, request.channel, request.info, false, reply->infoText());
                if (onFailure)
                    onFailure();
                return;
            }
            // On success nothing is shown; any message is up to onSuccess.
            if (onSuccess)
                onSuccess(*reply);
        },
        [held, request, onFailure](const HttpError &error) {
            stopWaiting(held, request);
            fail(held, request.channel, request.failure, error.description, AppServer::failureText(error), onFailure);
        });
}

void AppServer::uploadImage(QObject *sender, const QImage &image, ServerRequest::Channel channel,
                            UploadSuccess onSuccess, Failure onFailure)
{
    Q_ASSERT(sender);
    const Sender held(sender);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is tried first. If it fails, the buffer is cleared and rewound so the JPEG bytes start
    // at offset 0.
    if (!image.save(&buffer, "PNG")) {
        bytes.clear();
        buffer.seek(0);
        image.save(&buffer, "JPEG");
    }
    const HttpClient::Upload part{QStringLiteral("file"), QStringLiteral("file.jpg"), QStringLiteral("image/jpeg"), bytes};
    HttpClient::shared()->postMultipart(
        urlForPath(kUploadPath), {part}, sender,
        [held, channel, onSuccess, onFailure](const QByteArray &body) {
            QString parseError;
            const std::optional<ImageUploadReply> reply = ImageUploadReply::fromBytes(body, &parseError);
            if (!reply) {
                fail(held, channel, ServerRequest::Show::Channel, parseError, AppServer::unreadableText(), onFailure);
                return;
            }
            if (onSuccess)
                onSuccess(*reply);
        },
        [held, channel, onFailure](const HttpError &error) {
            fail(held, channel, ServerRequest::Show::Channel, error.description, AppServer::failureText(error), onFailure);
        });
}
