#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One app-server request as a screen describes it: the endpoint, what "v" holds, and how
// failures and waiting are shown. Per-endpoint variations are values here, not code.
struct ServerRequest {
    // Where a screen shows its messages.
    enum class Channel {
        NoticeHUD,  // "info" with NoticeHUD::showPrompt, errors with NoticeHUD::showError
        Toast,      // both with the 2 s toast
        Silent,     // nothing shown; failures only logged
    };
    // How one kind of message is shown; Channel follows the screen's channel.
    enum class Show { Channel, Prompt, Error, Hint, LogOnly };
    enum class Waiting { None, NoticeHUD, HudInView };

    QString path;
    // Nothing to send: no "v" at all (an empty body), not an empty object.
    std::optional<QVariantMap> parameters;
    Channel channel = Channel::NoticeHUD;
    Show info = Show::Channel;     // "info" of an answer whose code is not "200"
    Show failure = Show::Channel;  // unreadable answer or transport failure
    Waiting waiting = Waiting::None;
    QString waitingHint;
    // How the answer reaches the console: redacted and cut to a few KB; for other members'
    // records only how many there are; not at all when it holds a secret (an SMS code).
    enum class Log { Capped, Count, None };
    Log log = Log::Capped;
};
