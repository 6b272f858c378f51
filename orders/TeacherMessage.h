#pragma once

#include <QString>

class ViewController;

// The text message a member sends a teacher from the teacher's booking and order pages: the
// phone's SMS composer with the teacher's number and the app's invitation, and an alert
// telling how it ended.
class TeacherMessage {
public:
    TeacherMessage() = delete;

    // Opens the composer over `page` for `mobile`; on a device without SMS (a desktop where no
    // handler takes the message) only the alert "设备没有短信功能".
    static void compose(ViewController *page, const QString &mobile);
    // The alert's text for a composer result ("发送取消", "发送成功", "发送失败", and
    // "设备没有短信功能" when no device took it); empty for any other result, which shows no alert.
    static QString resultText(int result);
};
