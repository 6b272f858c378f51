#include "platform/messaging/SampleMessagingData.h"

#include "platform/foundation/Scheduler.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/media/EMVoiceConverter.h"
#include "platform/media/MotionJpegAvi.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <cmath>
#include <iterator>

namespace {
// Accounts nobody signs in to by hand get a password nobody knows.
QString unknownPassword()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36) +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

// A picture to send: a card table seen from above.
QImage cardTable(const QSize &size, const QColor &felt)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x6b, 0x4a, 0x2f));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(felt);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(image.rect()).adjusted(12, 12, -12, -12), 18, 18);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i)
        painter.drawRoundedRect(QRectF(size.width() / 2.0 - 40 + i * 20, size.height() / 2.0 - 28, 30, 44), 3, 3);
    return image;
}

// A short voice note: a WAV of two rising tones turned into AMR. Empty when it cannot be made.
QString voiceNote(const QString &folder)
{
    constexpr int kRate = 8000;
    QByteArray samples;
    for (int i = 0; i < 2 * kRate; ++i) {
        const double hz = i < kRate ? 392 : 523;
        char bytes[2];
        qToLittleEndian(qint16(9000 * std::sin(2 * M_PI * hz * i / kRate)), bytes);
        samples.append(bytes, 2);
    }
    QByteArray wav("RIFF");
    const auto put32 = [&wav](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&wav](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    put32(quint32(36 + samples.size()));
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(quint32(samples.size()));
    wav += samples;
    const QString wavPath = folder + QStringLiteral("/sample-note.wav");
    const QString amrPath = folder + QStringLiteral("/sample-note.amr");
    QFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    file.close();
    const bool ok = EMVoiceConverter::wavToAmr(wavPath, amrPath) == 0;
    QFile::remove(wavPath);
    return ok ? amrPath : QString();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

const QString kRobotTitle = QStringLiteral("您好，请问需要什么帮助？");

// The sample robot's menu, as its service sends one: the title, and a line for each choice.
void sendRobotMenu(RemotePeer &robot, const QString &to)
{
    const QVariantMap choice{{QStringLiteral("title"), kRobotTitle},
                             {QStringLiteral("list"), QStringList{QStringLiteral("预订牌桌"), QStringLiteral("查询订单"),
                                                                  QStringLiteral("联系客服")}}};
    robot.send(to, ChatType::Single, MessageBody::forText(kRobotTitle),
               {{QStringLiteral("em_robot_message"), true},
                {QStringLiteral("msgtype"), QVariantMap{{QStringLiteral("choice"), choice}}}});
}

// What the sample robot says to a text: a chosen line is taken up, anything else gets a pointer
// to the menu.
QString robotReply(const Message &message)
{
    const QString text = message.kind() == BodyKind::Text ? message.bodies.constFirst().text.trimmed() : QString();
    if (text == u"预订牌桌")
        return QStringLiteral("好的，您要预订牌桌：在首页选一家棋牌室，点“预订”挑好时段和套餐就可以了。");
    if (text == u"查询订单")
        return QStringLiteral("好的，您要查询订单：在“我的”里打开“我的订单”，每个订单的状态都在那里。");
    if (text == u"联系客服")
        return QStringLiteral("好的，您要联系客服：在“消息”页点“Velmora客服”，选一位客服留言，我们会尽快回复您。");
    return QStringLiteral("小薇收到了，不过这句话小薇还看不懂，请从下面选一项吧。");
}

// The sample robot answers each message a moment later, then shows its menu again.
void answerAsRobot(EmbeddedServer *server)
{
    server->answerMessagesAfter(SampleMessagingData::robotName(), 800, [](RemotePeer &robot, const Message &message) {
        robot.send(message.from, ChatType::Single, MessageBody::forText(robotReply(message)),
                   {{QStringLiteral("em_robot_message"), true}});
        sendRobotMenu(robot, message.from);
    });
}

// One waiting message of every kind from `peer`, and a robot's menu, for a first look at the
// chat. Attachments are made in `folder` and uploaded by the send.
void sendEveryKind(EmbeddedServer *server, RemotePeer peer, const QString &to, const QString &folder)
{
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/sample-table.jpg");
    if (cardTable(QSize(480, 320), QColor(0x1f, 0x7a, 0x4c)).save(picture, "JPEG", 90))
        peer.send(to, ChatType::Single, MessageBody::forImage(picture, 0.8));
    const QString note = voiceNote(folder);
    if (!note.isEmpty())
        peer.send(to, ChatType::Single, MessageBody::forVoice(note, 2));
    QList<QImage> frames;
    for (int i = 0; i < 24; ++i)
        frames.append(cardTable(QSize(320, 240), QColor::fromHsv(140 + i * 3, 180, 130)));
    const QString thumbnail = folder + QStringLiteral("/sample-clip.jpg");
    const QString clip = writeFile(folder + QStringLiteral("/sample-clip.avi"), MotionJpegAvi::encode(frames, 12));
    if (!clip.isEmpty() && frames.first().save(thumbnail, "JPEG"))
        peer.send(to, ChatType::Single, MessageBody::forVideo(clip, thumbnail));
    peer.send(to, ChatType::Single,
              MessageBody::forLocation(32.0603, 118.7969, QStringLiteral("南京市鼓楼区中山北路108号 棋牌文化中心")));
    peer.send(to, ChatType::Single, MessageBody::forText(QStringLiteral("场地介绍看这里 www.velmora.example/hall/3 [:D]")));
    RemotePeer robot(server, SampleMessagingData::robotName());
    sendRobotMenu(robot, to);
}

// The older talk with the first friend, so the chat pages (20 rows at a time, older ones by a
// pull): eleven evenings of four messages each, oldest first, dated back from now; with the
// greeting sent afterwards the conversation holds 45 messages.
void sendHistory(RemotePeer peer, const QString &to)
{
    static const char *const kLines[] = {
        "在吗？", "明晚老地方打掼蛋，三缺一", "七点开始，别迟到", "来了给我发个消息",
        "昨晚手气太差了", "连输三把，被对家炸了两次", "下次我要坐南边", "哈哈，风水轮流转",
        "周末的比赛报名了吗？", "每队两个人，报名费五十", "奖品是一副新牌和奖杯", "我们俩一队怎么样？",
        "好，我去报名", "名字就叫“对门不炸”", "下午三点前要交表", "已经交了，编号十七",
        "今天练一练配合吧", "我出对子你就跟对子", "有炸弹先别急着炸", "看准了再出",
        "刚才那局打得漂亮", "最后那个同花顺绝了", "对面都看傻了", "晚上请你吃夜宵",
        "比赛时间改到周日了", "地点不变，还在棋牌文化中心", "上午九点签到", "记得带身份证",
        "第一轮我们赢了！", "第二轮对手很强", "他们是去年的冠军", "不过我们有机会",
        "输了，差一点点", "最后一把牌太烂了", "没关系，明年再来", "今年拿了第三名也不错",
        "奖杯放你那儿吧", "我这里放不下了", "下周还打吗？", "周三晚上有空",
        "我叫上老李和小张", "老李最近技术进步了", "小张还是喜欢乱炸", "那就这么定了",
    };
    constexpr qint64 kEvening = 6 * 3600 * 1000LL; // between two evenings' talks
    constexpr qint64 kLine = 20 * 1000LL;          // between two lines of one talk
    constexpr int kPerEvening = 4;
    constexpr int kCount = int(std::size(kLines));
    const qint64 first = Scheduler::current()->now() - (kCount / kPerEvening + 1) * kEvening;
    for (int i = 0; i < kCount; ++i) {
        const qint64 sentAt = first + (i / kPerEvening) * kEvening + (i % kPerEvening) * kLine;
        peer.send(to, ChatType::Single, MessageBody::forText(QString::fromUtf8(kLines[i])), {}, sentAt);
    }
}

// A friend who picks up calls after 3 s, so a call can be walked through to the talk.
void answerCalls(EmbeddedServer *server)
{
    server->answerCallsAfter(SampleMessagingData::friendNames().at(1), 3000);
}

const QString kOwnGroupSubject = QStringLiteral("掼蛋俱乐部");

// The groups side: a group the member owns (five occupants, one banned user), a public group
// that takes applications and sixty more public groups, so the public list pages. A store
// seeded before they existed gets them at the next start, and only then.
bool seedGroups(EmbeddedServer *server)
{
    const QString member = SampleMessagingData::memberName();
    const QStringList friends = SampleMessagingData::friendNames();
    const QString fourth = QStringLiteral("13800000007");
    const QString banned = QStringLiteral("13800000008");
    // Its members are made first: once they exist the groups were seeded, whatever the member
    // did with them since (a group renamed or dissolved is not made again).
    if (server->hasAccount(banned))
        return false;
    for (const QString &name : {fourth, banned}) {
        if (!server->hasAccount(name))
            server->createAccount(name, SampleMessagingData::memberPassword());
    }
    GroupDraft own;
    own.subject = kOwnGroupSubject;
    own.description = QStringLiteral("每周三晚上约牌");
    own.invitees = friends.mid(0, 3) + QStringList{fourth, banned};
    own.welcomeMessage = QStringLiteral("欢迎加入掼蛋俱乐部");
    own.style = GroupStyle::PrivateOnlyOwnerInvite;
    const MessagingResult<MessagingGroup> created = server->createGroup(member, own);
    if (created.ok())
        server->removeOccupants(member, created.value.groupId, {banned}, true);

    GroupDraft approval;
    approval.subject = QStringLiteral("桥牌爱好者");
    approval.description = QStringLiteral("入群需群主同意");
    approval.style = GroupStyle::PublicJoinNeedApproval;
    server->createGroup(friends.at(1), approval);
    for (int number = 1; number <= 60; ++number) {
        GroupDraft more;
        more.subject = QStringLiteral("牌友公开群%1").arg(number, 2, 10, QLatin1Char('0'));
        more.description = QStringLiteral("公开群");
        more.style = number % 3 == 0 ? GroupStyle::PublicJoinNeedApproval : GroupStyle::PublicOpenJoin;
        server->createGroup(friends.at(2), more);
    }
    return true;
}
} // namespace

QStringList SampleMessagingData::friendNames()
{
    // 13800000005 is unknown to the app server (listed under "#"); 13800000006 is blocked.
    return {QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003"),
            QStringLiteral("13800000005"), QStringLiteral("13800000006")};
}

QStringList SampleMessagingData::customerServiceNames()
{
    return {QStringLiteral("vlkf0001"), QStringLiteral("vlkf0002"), QStringLiteral("vlkf0003"),
            QStringLiteral("vlkf0004"), QStringLiteral("vlkf0005")};
}

bool SampleMessagingData::seed(EmbeddedServer *server)
{
    if (!server)
        return false;
    if (server->hasAccount(memberName())) {
        answerCalls(server);
        answerAsRobot(server);
        return seedGroups(server);
    }
    server->createAccount(memberName(), memberPassword());
    const QStringList friends = friendNames();
    for (const QString &name : friends) {
        server->createAccount(name, memberPassword());
        server->makeFriends(memberName(), name);
    }
    // A member to add by number; the last friend is blocked (left out of the card friends).
    server->createAccount(QStringLiteral("13800000004"), memberPassword());
    server->setBlocked(memberName(), friends.last(), true);
    for (const QString &name : customerServiceNames())
        server->createAccount(name, unknownPassword());
    server->createAccount(robotName(), unknownPassword());
    server->setRobots({MessagingRobot{robotName(), QStringLiteral("小薇助手")}});

    // The sample members act without being reachable, as members signed in nowhere: what is
    // sent to them waits for their next sign-in, on this machine as on any other.
    RemotePeer host(server, friends.first());
    GroupDraft draft;
    draft.subject = QStringLiteral("周末掼蛋群");
    draft.description = QStringLiteral("周末约牌，欢迎牌友");
    draft.invitees = {memberName(), friends.at(1), friends.at(2)};
    draft.welcomeMessage = QStringLiteral("一起来打牌吧");
    draft.style = GroupStyle::PrivateMemberCanInvite;
    const MessagingResult<MessagingGroup> group = host.createGroup(draft);

    GroupDraft open;
    open.subject = QStringLiteral("全城牌友会");
    open.description = QStringLiteral("公开群，任何人都可加入");
    open.style = GroupStyle::PublicOpenJoin;
    host.createGroup(open);

    server->createChatroom(friends.first(), QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 500);

    // A few messages wait for the member's first sign-in.
    sendHistory(host, memberName());
    host.send(memberName(), ChatType::Single, MessageBody::forText(QStringLiteral("你好，周末一起打牌吗？")));
    RemotePeer(server, friends.at(1)).send(memberName(), ChatType::Single, MessageBody::forText(QStringLiteral("[):]")));
    if (group.ok())
        host.send(group.value.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("欢迎大家入群")));
    sendEveryKind(server, RemotePeer(server, friends.at(2)), memberName(), server->scratchPath() + QStringLiteral("/sample"));
    seedGroups(server);
    answerCalls(server);
    answerAsRobot(server);
    return true;
}
