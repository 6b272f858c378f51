/*
 * Builds single chat rows (EMChatViewCell) from hand-made MessageModels and checks bubble sizes
 * and content insets, links and robot menus in text, the router event each tap sends, reuse
 * identifiers, row heights, own-message delivery indicators, group layout, reuse with another
 * model and the voice animation on the environment's clock. makeModel fills the model fields and
 * its Message, and robotMenu builds a message whose ext turns a text into a menu. showCell parents
 * each row to a RecordingScreen's view, which records every router event reaching it. init makes
 * that screen the window's root; cleanup detaches and deletes it and resets the shared
 * MessagingClient before dropping the environment.
 */
#include "chat/ChatRouterEvents.h"
#include "chat/EMChatAudioBubbleView.h"
#include "chat/EMChatImageBubbleView.h"
#include "chat/EMChatLocationBubbleView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatTimeCell.h"
#include "chat/EMChatVideoBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageModelManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Router.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// The screen the rows stand on: it keeps every router event that reaches it.
class RecordingScreen : public ViewController, public RouterEventHandler {
public:
    // Every event in arrival order; tests expect exactly one per tap, or none.
    QList<QPair<QString, QVariantMap>> events;
    // Reports every event as handled.
    bool routerEventWithName(const QString &name, const QVariantMap &userInfo) override
    {
        events.append({name, userInfo});
        return true;
    }
};

struct ModelSpec {
    BodyKind kind = BodyKind::Text;
    bool own = false;
    ChatType chat = ChatType::Single;
    DeliveryState state = DeliveryState::Delivered;
};

// Sets the model's own fields from the arguments and wraps one body of the given kind in a Message
// whose id is "m-" plus the kind's number. Callers change fields such as content, size or time
// afterwards.
MessageModelPtr makeModel(BodyKind kind, bool own, ChatType chat = ChatType::Single,
                          DeliveryState state = DeliveryState::Delivered, bool readAcked = false)
{
    auto model = std::make_shared<MessageModel>();
    // type and messageType hold the enums as ints; the tests cast back with BodyKind(model->type).
    model->type = int(kind);
    model->isSender = own;
    model->messageType = int(chat);
    model->username = own ? QStringLiteral("me") : QStringLiteral("friend");
    model->nickName = own ? QStringLiteral("我") : QStringLiteral("牌友小王");
    Message message;
    message.messageId = QStringLiteral("m-%1").arg(int(kind));
    message.chatType = chat;
    message.deliveryState = state;
    message.isReadAcked = readAcked;
    MessageBody body;
    body.kind = kind;
    message.bodies = {body};
    // setMessage comes last, after every Message field is filled.
    model->setMessage(message);
    return model;
}

// A text message whose ext marks it as a robot message with a choice of title and list. As
// textTaps shows, the row then shows the title followed by each list entry on its own line.
Message robotMenu(const QString &title, const QStringList &lines)
{
    Message message;
    message.messageId = QStringLiteral("menu");
    message.bodies = {MessageBody::forText(title)};
    // The list is stored as a QVariant holding a QStringList.
    QVariantMap choice{{QStringLiteral("title"), title}, {QStringLiteral("list"), QVariant(lines)}};
    message.ext = {{QStringLiteral("em_robot_message"), true},
                   {QStringLiteral("msgtype"), QVariantMap{{QStringLiteral("choice"), choice}}}};
    return message;
}

using Tap = std::function<QPoint(EMChatViewCell *)>;
using Make = std::function<MessageModelPtr()>;
} // namespace

// Lets the std::function aliases be used as QTest data columns.
Q_DECLARE_METATYPE(Tap)
Q_DECLARE_METATYPE(Make)

// The message rows and their bubbles as a member sees them: sizes, what a tap reports to the
// chat screen, the delivery state of own messages, row heights, reuse and the voice frames.
class TestMessageCells : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    // Owned by the test: created in init, and deleted in cleanup after the window lets go of it.
    RecordingScreen *m_screen = nullptr;

    // Sizes the row as a table would: 320 wide and as tall as tableViewHeightForRowWithObject
    // says, so the heights tested in rowHeights are the ones laid out here. The model is set again
    // once the geometry is fixed, and the row sits under the screen's view so its router events
    // can reach the screen.
    EMChatViewCell *showCell(const MessageModelPtr &model)
    {
        const QString identifier = EMChatViewBaseCell::cellIdentifierForMessageModel(*model);
        auto *cell = new EMChatViewCell(model, identifier);
        cell->setParent(m_screen->view());
        cell->setGeometry(0, 0, 320, EMChatViewCell::tableViewHeightForRowWithObject(*model));
        cell->setMessageModel(model);
        cell->show();
        return cell;
    }

    // Taps `point` of `widget` as a finger would: on whatever is on top there.
    void tap(QWidget *widget, const QPoint &point)
    {
        // Maps the point into window coordinates and taps the window there, so whichever child is
        // on top at that spot gets the tap, e.g. the video play button over its bubble.
        UiProbe::tapAt(widget->mapTo(&m_env->window(), point), &m_env->window());
    }

    template<typename T>
    T *bubble(EMChatViewCell *cell)
    {
        // Null when the row has no bubble or a bubble of another type, which bubbleSizes uses to
        // pick its checks.
        return qobject_cast<T *>(cell->bubbleView());
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // A fresh screen becomes the window's root for each test.
        m_screen = new RecordingScreen;
        m_env->window().setRootViewController(m_screen);
    }

    void cleanup()
    {
        // The window lets go of the screen before it is deleted, and the shared messaging client
        // is reset so its state does not pass to the next test.
        m_env->window().setRootViewController(nullptr);
        delete m_screen;
        m_screen = nullptr;
        MessagingClient::resetShared();
        m_env.reset();
    }

    // The expected sizes follow from the 21 by 16 content inset checked in bubbleSizes. Pictures
    // and videos fit a 120 by 120 content box: 240x120 gives 120x60 content and a 141x76 bubble,
    // and 120x240 gives 60x120 and 81x136. A picture with a zero side falls back to the full box,
    // 141x136.
    void bubbleSizes_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("shown");

        // Wraps the model in a factory, so each row's model is built inside the test, after init.
        const auto picture = [](BodyKind kind, qreal w, qreal h) {
            return Make([=] {
                auto model = makeModel(kind, true);
                model->size = QSizeF(w, h);
                return model;
            });
        };
        QTest::newRow("picture 240x120") << picture(BodyKind::Image, 240, 120) << QSize(141, 76) << QString();
        QTest::newRow("picture 120x240") << picture(BodyKind::Image, 120, 240) << QSize(81, 136) << QString();
        QTest::newRow("picture with a zero side") << picture(BodyKind::Image, 0, 300) << QSize(141, 136) << QString();
        QTest::newRow("video 240x120") << picture(BodyKind::Video, 240, 120) << QSize(141, 76) << QString();
        // Empty text has no measured width, so the width is 0 plus the 24 of insets, and the
        // height is raised to the 40 minimum, as in the formula in textShowsLinks.
        QTest::newRow("empty text") << Make([] { return makeModel(BodyKind::Text, false); }) << QSize(24, 40) << QString();
        // A 7-second voice shows its length as 7'.
        QTest::newRow("voice of 7 s") << Make([] {
            auto model = makeModel(BodyKind::Voice, false);
            model->time = 7;
            return model;
        }) << QSize(81, 41) << QStringLiteral("7'");
        // Location bubbles are 111 tall. The width grows from 116 with a short address to 151 with
        // a long one, and the label keeps the whole address.
        QTest::newRow("location, short address") << Make([] {
            auto model = makeModel(BodyKind::Location, false);
            model->address = QStringLiteral("南京");
            return model;
        }) << QSize(116, 111) << QStringLiteral("南京");
        const QString longAddress = QStringLiteral("江苏省南京市鼓楼区中山北路一百零八号棋牌文化中心三楼东侧大厅");
        QTest::newRow("location, long address") << Make([=] {
            auto model = makeModel(BodyKind::Location, false);
            model->address = longAddress;
            return model;
        }) << QSize(151, 111) << longAddress;
    }

    void bubbleSizes()
    {
        QFETCH(Make, make);
        QFETCH(QSize, size);
        QFETCH(QString, shown);

        const MessageModelPtr model = make();
        EMChatViewCell *cell = showCell(model);
        QCOMPARE(cell->bubbleView()->size(), size);
        // The static height equals the laid-out one for every kind but text. The text bubble
        // applies a 40 minimum that the static height (measured text plus 16, as in
        // robotMenuHeightMeasuresTheMenu) does not, so for empty text the two must differ.
        QCOMPARE(int(EMChatViewCell::bubbleViewHeightForMessageModel(*model)) == size.height(),
                 BodyKind(model->type) != BodyKind::Text);
        // Only the checks for this row's bubble type run; the other casts give null.
        if (auto *voice = bubble<EMChatAudioBubbleView>(cell))
            QCOMPARE(voice->timeLabel()->text(), shown);
        if (auto *location = bubble<EMChatLocationBubbleView>(cell))
            QCOMPARE(location->addressLabel()->text(), shown);
        // The content sits 8 in from the bubble's edges, past the arrow on received ones.
        const QRect content = cell->bubbleView()->contentFrame();
        // Own bubbles start their content 8 in, received ones 13, which is 5 more to clear the
        // arrow. 8 plus 13 on the two sides makes the 21 taken from the width.
        QCOMPARE(content.x(), model->isSender ? 8 : 13);
        QCOMPARE(content.y(), 8);
        QCOMPARE(content.width(), size.width() - 21);
        // 8 above and 8 below.
        QCOMPARE(content.height(), size.height() - 16);
    }

    // The address stands in two whole lines over the preview's foot: the second line is not
    // cut through (a longer address is drawn to "…" in them).
    void locationAddressInTwoWholeLines_data()
    {
        QTest::addColumn<QString>("address");
        // Long enough to wrap to two lines.
        QTest::newRow("two lines") << QStringLiteral("南京市鼓楼区中山北路108号");
        // Longer than two lines.
        QTest::newRow("longer") << QStringLiteral("江苏省南京市鼓楼区中山北路一百零八号棋牌文化中心三楼东侧大厅");
    }

    void locationAddressInTwoWholeLines()
    {
        QFETCH(QString, address);
        auto model = makeModel(BodyKind::Location, false);
        model->address = address;
        EMChatViewCell *cell = showCell(model);
        auto *location = bubble<EMChatLocationBubbleView>(cell);
        QVERIFY(location);
        QLabel *label = location->addressLabel();
        // The height of one line, measured from the first character alone at the label's width.
        const int oneLine = TextLayout::wrappedHeight(address.left(1), label->font(), label->width());
        const int lines = TextLayout::wrappedHeight(address, label->font(), label->width());
        // The address really wraps, so the test covers more than one line.
        QVERIFY(lines > oneLine);
        // The label is tall enough for all lines up to two, so the second line is never cut
        // through.
        QVERIFY(label->height() >= qMin(lines, 2 * oneLine));
        // The label lies inside the preview image's rect.
        QVERIFY(location->locationImageView()->rect().contains(label->geometry()));
        // The label keeps the whole address; any shortening happens only when it is drawn.
        QCOMPARE(label->text(), address);
    }

    void textShowsLinks()
    {
        auto model = makeModel(BodyKind::Text, false);
        model->content = QStringLiteral("来打牌 www.velmora.example/hall?id=3 或者 https://a.example/x, 不要 ftp://b.example");
        EMChatViewCell *cell = showCell(model);
        auto *text = bubble<EMChatTextBubbleView>(cell);
        const QList<EMChatTextBubbleView::TappableRange> links = text->urlMatches();
        // Only the first two are links.
        QCOMPARE(links.size(), 2);
        // The bare address is given an http scheme.
        QCOMPARE(links.at(0).url, QUrl(QStringLiteral("http://www.velmora.example/hall?id=3")));
        QCOMPARE(links.at(1).url, QUrl(QStringLiteral("https://a.example/x")));
        // The range stops before the comma that follows the URL.
        QCOMPARE(model->content.mid(links.at(1).location, links.at(1).length), QStringLiteral("https://a.example/x"));
        // Blue and underlined; the rest plain.
        QVERIFY(text->formatAt(links.at(0).location).fontUnderline());
        // Links are drawn in 0x007aff with an underline; the first character and the ftp URL are
        // not underlined.
        QCOMPARE(text->formatAt(links.at(0).location).foreground().color(), QColor(0x00, 0x7a, 0xff));
        QVERIFY(!text->formatAt(0).fontUnderline());
        QVERIFY(!text->formatAt(int(model->content.indexOf(QStringLiteral("ftp")))).fontUnderline());
        // Measured at 200 wide, any-character wrap, plus the insets.
        const QSize measured = TextLayout::wrappedSize(model->content, TextLayout::systemFont(14), 200);
        QCOMPARE(text->size(), QSize(measured.width() + 24, qMax(measured.height() + 16, 40)));
        QVERIFY(measured.width() <= 200);
        // The text wraps, so the check covers more than one line.
        QVERIFY(measured.height() > QFontMetrics(TextLayout::systemFont(14)).height());
    }

    // A text's line breaks break its lines where it is drawn, as where it was measured: each
    // line starts at the left, below the one before, inside the bubble.
    void textLineBreaks()
    {
        auto model = makeModel(BodyKind::Text, false);
        model->content = QStringLiteral("今晚八点\n老地方\n不见不散");
        EMChatViewCell *cell = showCell(model);
        auto *text = bubble<EMChatTextBubbleView>(cell);
        // Each line's first character is compared with the first character of the line before.
        QRect above = text->characterRect(0);
        for (const QString &line : {QStringLiteral("老地方"), QStringLiteral("不见不散")}) {
            const QRect first = text->characterRect(int(model->content.indexOf(line)));
            // The line must start below the line above it, at the same left edge as the first
            // character, and inside the bubble.
            QVERIFY2(first.top() >= above.bottom(), qPrintable(line));
            QCOMPARE(first.left(), text->characterRect(0).left());
            QVERIFY(text->rect().contains(first));
            above = first;
        }
    }

    void textTaps_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QString>("target"); // the tapped character's text and which occurrence
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("where"); // "on", "past line end", "below text"
        QTest::addColumn<QString>("event");
        QTest::addColumn<QVariant>("value");

        const QString linkText = QStringLiteral("看 www.v.example 吧");
        const QUrl url(QStringLiteral("http://www.v.example"));
        // Tapping the link's first or a later character sends the URL event with the URL given an
        // http scheme.
        QTest::newRow("link, first character") << linkText << false << QStringLiteral("w") << 0 << QStringLiteral("on")
                                               << QString::fromLatin1(kRouterEventTextURLTapEventName) << QVariant(url);
        QTest::newRow("link, later character") << linkText << false << QStringLiteral("x") << 0 << QStringLiteral("on")
                                               << QString::fromLatin1(kRouterEventTextURLTapEventName) << QVariant(url);
        // A plain character sends nothing.
        QTest::newRow("plain character") << linkText << false << QStringLiteral("看") << 0 << QStringLiteral("on") << QString() << QVariant();
        // The tap lands on the second line, 20 to the right of its one character. The link on the
        // first line reaches further right, so a tap judged by its x alone would land in the link;
        // no event is expected.
        QTest::newRow("past the line's end") << QStringLiteral("www.v.example\n短") << false << QStringLiteral("短") << 0
                                             << QStringLiteral("past line end") << QString() << QVariant();
        // The tap lands near the bubble's bottom in the column of the link's first "v", below the
        // last line of text; no event is expected.
        QTest::newRow("below the text") << QStringLiteral("www.v.example") << false << QStringLiteral("v") << 0
                                        << QStringLiteral("below text") << QString() << QVariant();
        // Menu "选A\nA\n套餐二": the one-character line "A" also stands in the title.
        QTest::newRow("menu line, first character") << QString() << true << QStringLiteral("套") << 0 << QStringLiteral("on")
                                                    << QString::fromLatin1(kRouterEventMenuTapEventName) << QVariant(QStringLiteral("套餐二"));
        QTest::newRow("menu line, later character") << QString() << true << QStringLiteral("二") << 0 << QStringLiteral("on")
                                                    << QString::fromLatin1(kRouterEventMenuTapEventName) << QVariant(QStringLiteral("套餐二"));
        // Occurrence 1 of "A" is the list line, because occurrence 0 is in the title.
        QTest::newRow("one-character menu line") << QString() << true << QStringLiteral("A") << 1 << QStringLiteral("on")
                                                 << QString::fromLatin1(kRouterEventMenuTapEventName) << QVariant(QStringLiteral("A"));
        // The same "A" in the title sends nothing: only list lines are tappable, even where the
        // title contains a list line's text.
        QTest::newRow("menu line's text inside the title") << QString() << true << QStringLiteral("A") << 0 << QStringLiteral("on")
                                                           << QString() << QVariant();
    }

    void textTaps()
    {
        QFETCH(QString, content);
        QFETCH(bool, menu);
        QFETCH(QString, target);
        QFETCH(int, occurrence);
        QFETCH(QString, where);
        QFETCH(QString, event);
        QFETCH(QVariant, value);

        auto model = makeModel(BodyKind::Text, false);
        if (menu) {
            // The menu message replaces the model's message, then content is set to the title
            // alone.
            model->setMessage(robotMenu(QStringLiteral("选A"), {QStringLiteral("A"), QStringLiteral("套餐二")}));
            model->content = QStringLiteral("选A");
        } else {
            model->content = content;
        }
        EMChatViewCell *cell = showCell(model);
        auto *text = bubble<EMChatTextBubbleView>(cell);
        if (menu)
            QCOMPARE(model->content, QStringLiteral("选A\nA\n套餐二"));

        // Finds the asked-for occurrence, with each round searching from one past the last hit. In
        // the menu text, "A" is found at index 1 in the title, then at 3 for occurrence 1.
        int index = -1;
        for (int i = 0; i <= occurrence; ++i)
            index = int(model->content.indexOf(target, index + 1));
        // Fails when the target has fewer occurrences than asked for.
        QVERIFY(index >= 0);
        const QRect character = text->characterRect(index);
        QPoint point = character.center();
        if (where == QStringLiteral("past line end"))
            point = QPoint(text->characterRect(index).right() + 20, character.center().y());
        else if (where == QStringLiteral("below text"))
            point = QPoint(character.center().x(), text->height() - 2);
        // The point stays inside the bubble, so a row expecting no event cannot pass by missing
        // the bubble.
        QVERIFY(text->rect().contains(point));
        tap(text, point);

        // An empty event name means no event is expected.
        if (event.isEmpty()) {
            QCOMPARE(m_screen->events.size(), 0);
            return;
        }
        QCOMPARE(m_screen->events.size(), 1);
        QCOMPARE(m_screen->events.first().first, event);
        const QVariantMap info = m_screen->events.first().second;
        // The payload holds the model itself plus one value: url for links, text for menus.
        QCOMPARE(info.value(QStringLiteral("message")).value<MessageModelPtr>(), model);
        QCOMPARE(info.value(event == QString::fromLatin1(kRouterEventTextURLTapEventName) ? QStringLiteral("url") : QStringLiteral("text")),
                 value);
        // Exactly these two keys.
        QCOMPARE(info.size(), 2);
    }

    void routerEvents_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Tap>("where");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("carriesCell");

        // Each row's model is a group message with a voice length, a picture size and an address,
        // so whichever bubble the kind picks has data.
        const auto kind = [](BodyKind kind, bool own, DeliveryState state = DeliveryState::Delivered) {
            return Make([=] {
                auto model = makeModel(kind, own, ChatType::Group, state);
                model->time = 3;
                model->size = QSizeF(200, 100);
                model->address = QStringLiteral("南京");
                return model;
            });
        };
        // Point (10, 10) of the bubble, in the row's coordinates.
        const Tap bubbleMiddle([](EMChatViewCell *cell) { return cell->bubbleView()->mapTo(cell, QPoint(10, 10)); });
        QTest::newRow("picture") << kind(BodyKind::Image, false) << bubbleMiddle
                                 << QString::fromLatin1(kRouterEventImageBubbleTapEventName) << false;
        // An own video tapped away from its play button sends the picture event.
        QTest::newRow("video outside its button") << kind(BodyKind::Video, true) << bubbleMiddle
                                                  << QString::fromLatin1(kRouterEventImageBubbleTapEventName) << false;
        // The play button's centre sends the video event.
        QTest::newRow("video play button") << kind(BodyKind::Video, false) << Tap([](EMChatViewCell *cell) {
            auto *button = qobject_cast<EMChatVideoBubbleView *>(cell->bubbleView())->videoPlayButton();
            return button->mapTo(cell, button->rect().center());
        }) << QString::fromLatin1(kRouterEventChatCellVideoTapEventName) << false;
        QTest::newRow("voice") << kind(BodyKind::Voice, false) << bubbleMiddle
                               << QString::fromLatin1(kRouterEventAudioBubbleTapEventName) << false;
        QTest::newRow("location") << kind(BodyKind::Location, true) << bubbleMiddle
                                  << QString::fromLatin1(kRouterEventLocationBubbleTapEventName) << false;
        // Avatar taps send the same event whether the row has a bubble or, like the file row,
        // none.
        QTest::newRow("avatar") << kind(BodyKind::Voice, false) << Tap([](EMChatViewCell *cell) {
            return cell->headImageView()->geometry().center();
        }) << QString::fromLatin1(kRouterEventChatHeadImageTapEventName) << false;
        QTest::newRow("file row's avatar") << kind(BodyKind::File, true) << Tap([](EMChatViewCell *cell) {
            return cell->headImageView()->geometry().center();
        }) << QString::fromLatin1(kRouterEventChatHeadImageTapEventName) << false;
        // A failed own text shows the retry button. Its event carries the row itself under
        // kShouldResendCell, not the message.
        QTest::newRow("resend") << kind(BodyKind::Text, true, DeliveryState::Failed) << Tap([](EMChatViewCell *cell) {
            return cell->retryButton()->mapTo(cell, cell->retryButton()->rect().center());
        }) << QString::fromLatin1(kResendButtonTapEventName) << true;
    }

    void routerEvents()
    {
        QFETCH(Make, make);
        QFETCH(Tap, where);
        QFETCH(QString, event);
        QFETCH(bool, carriesCell);

        const MessageModelPtr model = make();
        EMChatViewCell *cell = showCell(model);
        tap(cell, where(cell));
        QCOMPARE(m_screen->events.size(), 1);
        QCOMPARE(m_screen->events.first().first, event);
        const QVariantMap info = m_screen->events.first().second;
        // Each event carries exactly one key: the message, or the row for resend.
        QCOMPARE(info.size(), 1);
        if (carriesCell)
            QCOMPARE(info.value(QString::fromLatin1(kShouldResendCell)).value<QObject *>(), cell);
        else
            QCOMPARE(info.value(QStringLiteral("message")).value<MessageModelPtr>(), model);
    }

    // Identifiers are "MessageCell", then Sender or Receiver, then a suffix for the kind; file and
    // command rows have no suffix.
    void identifiers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("own text") << int(BodyKind::Text) << true << QStringLiteral("MessageCellSenderText");
        QTest::newRow("received picture") << int(BodyKind::Image) << false << QStringLiteral("MessageCellReceiverImage");
        QTest::newRow("own video") << int(BodyKind::Video) << true << QStringLiteral("MessageCellSenderVideo");
        QTest::newRow("received location") << int(BodyKind::Location) << false << QStringLiteral("MessageCellReceiverLocation");
        QTest::newRow("own voice") << int(BodyKind::Voice) << true << QStringLiteral("MessageCellSenderAudio");
        QTest::newRow("received file") << int(BodyKind::File) << false << QStringLiteral("MessageCellReceiver");
        QTest::newRow("own command") << int(BodyKind::Command) << true << QStringLiteral("MessageCellSender");
    }

    void identifiers()
    {
        QFETCH(int, kind);
        QFETCH(bool, own);
        QFETCH(QString, identifier);
        const MessageModelPtr model = makeModel(BodyKind(kind), own);
        QCOMPARE(EMChatViewBaseCell::cellIdentifierForMessageModel(*model), identifier);
        // File and command rows have no bubble.
        EMChatViewCell *cell = showCell(model);
        QCOMPARE(cell->reuseIdentifier(), identifier);
        // Relies on the enum order: the kinds after Voice, here File and Command, have no bubble.
        QCOMPARE(cell->bubbleView() == nullptr, kind > int(BodyKind::Voice));
    }

    // Non-text rows are 33 taller than their bubble: 74 = 41 + 33 for voice, 109 = 76 + 33 for a
    // 240x120 picture or video, 144 = 111 + 33 for location, and 169 = 136 + 33 for a square
    // picture.
    void rowHeights_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("height");

        const auto model = [](BodyKind kind, bool own, ChatType chat, QSizeF size = {}) {
            return Make([=] {
                auto made = makeModel(kind, own, chat);
                made->size = size;
                return made;
            });
        };
        QTest::newRow("voice, one-to-one, received") << model(BodyKind::Voice, false, ChatType::Single) << 74;
        // A received row in a group or chatroom is 4 taller, for the sender's name; own rows stay
        // at 74 even in groups.
        QTest::newRow("voice, group, received") << model(BodyKind::Voice, false, ChatType::Group) << 78;
        QTest::newRow("voice, group, own") << model(BodyKind::Voice, true, ChatType::Group) << 74;
        QTest::newRow("voice, chatroom, received") << model(BodyKind::Voice, false, ChatType::Chatroom) << 78;
        QTest::newRow("location") << model(BodyKind::Location, false, ChatType::Single) << 144;
        QTest::newRow("square picture") << model(BodyKind::Image, true, ChatType::Single, QSizeF(300, 300)) << 169;
        QTest::newRow("picture 240x120") << model(BodyKind::Image, true, ChatType::Single, QSizeF(240, 120)) << 109;
        QTest::newRow("video 240x120") << model(BodyKind::Video, false, ChatType::Single, QSizeF(240, 120)) << 109;
        // A file row has no bubble and is 73 tall.
        QTest::newRow("file") << model(BodyKind::File, false, ChatType::Single) << 73;
        const QString one = QStringLiteral("好");
        // 16 characters repeated 6 times, 96 in all, long enough to wrap at 200.
        const QString many = QStringLiteral("今晚七点老地方，三缺一，来不来？").repeated(6);
        for (const QString &text : {one, many}) {
            // A text row is the text measured at 200 wide plus 41, at least 50, plus 8. The floor
            // of 50 applies only when the measured height is under 9.
            const int measured = TextLayout::wrappedSize(text, TextLayout::systemFont(14), 200).height();
            // Rows are tagged by character count, e.g. "text of 96 characters".
            QTest::addRow("text of %d characters", int(text.size())) << Make([=] {
                auto made = makeModel(BodyKind::Text, false);
                made->content = text;
                return made;
            }) << qMax(50, measured + 41) + 8;
        }
    }

    void rowHeights()
    {
        QFETCH(Make, make);
        QFETCH(int, height);
        const MessageModelPtr model = make();
        QCOMPARE(EMChatViewCell::tableViewHeightForRowWithObject(*model), height);
    }

    void robotMenuHeightMeasuresTheMenu()
    {
        auto model = makeModel(BodyKind::Text, false);
        model->setMessage(robotMenu(QStringLiteral("请选择"), {QStringLiteral("一号桌"), QStringLiteral("二号桌")}));
        model->content = QStringLiteral("请选择");
        const int threeLines = TextLayout::wrappedSize(QStringLiteral("请选择\n一号桌\n二号桌"), TextLayout::systemFont(14), 200).height();
        // The static height of a robot menu measures the title and both list lines as three lines,
        // plus 16, not just the title held in content.
        QCOMPARE(EMChatViewCell::bubbleViewHeightForMessageModel(*model), double(threeLines + 16));
    }

    // States 0 to 3 are cast to DeliveryState. The activity container shows while pending, while
    // being delivered, when failed, and when delivered and read; only a delivered, unread message
    // hides it.
    void deliveryState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("readAcked");
        QTest::addColumn<bool>("container");
        QTest::addColumn<bool>("spinning");
        QTest::addColumn<bool>("resend");
        QTest::addColumn<bool>("readMark");
        QTest::newRow("pending") << 0 << false << true << false << true << false;
        // Only while being delivered does the indicator spin; pending and failed offer resend
        // instead.
        QTest::newRow("being delivered") << 1 << false << true << true << false << false;
        // Delivered and read shows the read mark in place of the indicator.
        QTest::newRow("delivered, read") << 2 << true << true << false << false << true;
        QTest::newRow("delivered, not read") << 2 << false << false << false << false << false;
        QTest::newRow("failed") << 3 << false << true << false << true << false;
    }

    void deliveryState()
    {
        QFETCH(int, state);
        QFETCH(bool, readAcked);
        QFETCH(bool, container);
        QFETCH(bool, spinning);
        QFETCH(bool, resend);
        QFETCH(bool, readMark);

        // An own voice row in a one-to-one chat, so the bubble is the 81-wide voice bubble.
        const MessageModelPtr model = makeModel(BodyKind::Voice, true, ChatType::Single, DeliveryState(state), readAcked);
        EMChatViewCell *cell = showCell(model);
        QCOMPARE(cell->activityView()->isVisible(), container);
        // The spinner is visible and animating only while the message is being delivered.
        QCOMPARE(cell->activtiy()->isVisible(), spinning);
        QCOMPARE(cell->activtiy()->isAnimating(), spinning);
        // isVisibleTo tests the retry button against the row, and the button counts only while its
        // container shows.
        QCOMPARE(cell->retryButton()->isVisibleTo(cell), resend && container);
        QCOMPARE(cell->hasRead()->isVisibleTo(cell), readMark);
        // The read mark's text is set even while it is hidden.
        QCOMPARE(cell->hasRead()->text(), QStringLiteral("已读"));

        // Avatar at the right edge, bubble 5 left of it, the state 5 left of the bubble and
        // centred on it.
        QCOMPARE(cell->headImageView()->geometry(), QRect(320 - 45, 8, 40, 40));
        const QRect bubble = cell->bubbleView()->geometry();
        // The bubble's left edge is 275 - 5 - 81 = 189.
        QCOMPARE(bubble.topLeft(), QPoint(320 - 45 - 5 - 81, 8));
        const QRect box = cell->activityView()->geometry();
        // The container takes the read mark's width when the mark shows, otherwise 20.
        QCOMPARE(box.width(), readMark ? cell->hasRead()->width() : 20);
        // right() is the last pixel, so right() + 1 is where the box ends; the bubble starts 5
        // further on.
        QCOMPARE(box.right() + 1 + 5, bubble.x());
        // Centred vertically on the bubble, with integer halves.
        QCOMPARE(box.y(), bubble.y() + bubble.height() / 2 - box.height() / 2);
        // Own rows never show the name, even in groups.
        QVERIFY(!cell->nameLabel()->isVisible());
    }

    void receivedRowsInGroups()
    {
        auto single = makeModel(BodyKind::Voice, false, ChatType::Single);
        auto group = makeModel(BodyKind::Voice, false, ChatType::Group);
        EMChatViewCell *one = showCell(single);
        EMChatViewCell *many = showCell(group);
        // A received row has no activity container at all.
        QVERIFY(!one->activityView());
        QVERIFY(!one->nameLabel()->isVisible());
        // Received rows: the avatar sits at (5, 8) and the bubble at x 50, 5 past the 40-wide
        // avatar.
        QCOMPARE(one->bubbleView()->pos(), QPoint(50, 8));
        QVERIFY(many->nameLabel()->isVisible());
        QCOMPARE(many->nameLabel()->text(), QStringLiteral("牌友小王"));
        // In a group the name sits at (55, 8) and pushes the bubble down to y 25.
        QCOMPARE(many->nameLabel()->geometry().topLeft(), QPoint(55, 8));
        QCOMPARE(many->bubbleView()->pos(), QPoint(50, 25));
        QCOMPARE(many->headImageView()->pos(), QPoint(5, 8));
    }

    void reusedRowKeepsNothing()
    {
        // A received picture whose thumbnail is on the device...
        const QString picturePath = m_env->root() + QStringLiteral("/thumb.png");
        // A 60x30 red picture, saved under the environment's root, stands for a thumbnail already
        // on the device.
        QImage picture(60, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(picturePath));
        Message withPicture;
        withPicture.messageId = QStringLiteral("p1");
        withPicture.ext = {{QStringLiteral("x"), 1}};
        MessageBody body = MessageBody::forImage(picturePath);
        body.thumbnailLocalPath = picturePath;
        body.size = QSize(60, 30);
        withPicture.bodies = {body};
        // This model is built from the message by modelWithMessage, not by makeModel.
        const MessageModelPtr first = MessageModelManager::modelWithMessage(withPicture);
        EMChatViewCell *cell = showCell(first);
        auto *image = bubble<EMChatImageBubbleView>(cell);
        // The thumbnail is shown, so a pixel inside it is red.
        QCOMPARE(image->imageView()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));

        // ...then, in the same row, one with nothing on the device and no URL: the failure image.
        const MessageModelPtr second = makeModel(BodyKind::Image, false);
        cell->setMessageModel(second);
        // The same image view now shows the failure image instead of the previous thumbnail, and
        // keeps no remote URL.
        QCOMPARE(image->imageView()->pixmap().toImage(),
                 ImageLibrary::named(QStringLiteral("imageDownloadFail.png")).toImage());
        QVERIFY(RemoteImageCache::imageURL(image->imageView()).isEmpty());

        // A voice row: the number, the dot, the name and the avatar all follow the new model.
        auto voiceA = makeModel(BodyKind::Voice, false, ChatType::Group);
        voiceA->time = 9;
        // A URL for A's avatar, so the check below can see B leave it empty.
        voiceA->headImageURL = QUrl(QStringLiteral("http://127.0.0.1:1/a.png"));
        auto voiceB = makeModel(BodyKind::Voice, false, ChatType::Group);
        // B has a zero length and has been played, so the time label is empty rather than 0' and
        // the unplayed dot is hidden.
        voiceB->time = 0;
        voiceB->isPlayed = true;
        voiceB->nickName = QStringLiteral("老李");
        EMChatViewCell *voiceCell = showCell(voiceA);
        auto *voice = bubble<EMChatAudioBubbleView>(voiceCell);
        QCOMPARE(voice->timeLabel()->text(), QStringLiteral("9'"));
        // A has not been played, so it shows the dot.
        QVERIFY(voice->isReadView()->isVisible());
        voiceCell->setMessageModel(voiceB);
        QCOMPARE(voice->timeLabel()->text(), QString());
        QVERIFY(!voice->isReadView()->isVisible());
        // The name and the avatar follow B, which has no head image URL.
        QCOMPARE(voiceCell->nameLabel()->text(), QStringLiteral("老李"));
        QVERIFY(RemoteImageCache::imageURL(voiceCell->headImageView()).isEmpty());

        // A text row: the links of the last text are gone.
        auto linked = makeModel(BodyKind::Text, false);
        linked->content = QStringLiteral("www.a.example");
        auto plain = makeModel(BodyKind::Text, false);
        plain->content = QStringLiteral("plain");
        EMChatViewCell *textCell = showCell(linked);
        // The earlier text had one link; the plain text keeps none and has no underline.
        QCOMPARE(bubble<EMChatTextBubbleView>(textCell)->urlMatches().size(), 1);
        textCell->setMessageModel(plain);
        QVERIFY(bubble<EMChatTextBubbleView>(textCell)->urlMatches().isEmpty());
        QVERIFY(!bubble<EMChatTextBubbleView>(textCell)->formatAt(0).fontUnderline());
    }

    void voiceFramesRunOnTheClock_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("still");
        QTest::addColumn<QString>("frame");
        // Own frame names have an underscore before the number and received ones none. Both pad
        // the number to three digits, e.g. chat_sender_audio_playing_001.
        QTest::newRow("own") << true << QStringLiteral("chat_sender_audio_playing_full") << QStringLiteral("chat_sender_audio_playing_%1");
        QTest::newRow("received") << false << QStringLiteral("chat_receiver_audio_playing_full") << QStringLiteral("chat_receiver_audio_playing%1");
    }

    void voiceFramesRunOnTheClock()
    {
        QFETCH(bool, own);
        QFETCH(QString, still);
        QFETCH(QString, frame);
        // Fills the frame name with i padded to three digits with zeros.
        const auto name = [&](int i) { return frame.arg(i, 3, 10, QLatin1Char('0')); };

        auto model = makeModel(BodyKind::Voice, own);
        model->time = 4;
        // A playing model makes the bubble animate as soon as it is shown.
        model->isPlaying = true;
        EMChatViewCell *cell = showCell(model);
        auto *voice = bubble<EMChatAudioBubbleView>(cell);
        QVERIFY(voice->isAnimating());
        // Frame 0 first, then one frame per 250 ms on the environment's clock: four frames, and
        // back to 0 after 1000 ms.
        QStringList seen{voice->speakerImageName()};
        for (int step = 0; step < 4; ++step) {
            m_env->clock().advance(250);
            seen.append(voice->speakerImageName());
        }
        QCOMPARE(seen, (QStringList{name(0), name(1), name(2), name(3), name(0)}));
        // The frame image was found, so the pixmap is not null.
        QVERIFY(!voice->animationImageView()->pixmap().isNull());

        // Off screen the frames wait; back on screen they go on.
        cell->hide();
        // A hidden row's frame stays put through 1000 ms.
        const QString before = voice->speakerImageName();
        m_env->clock().advance(1000);
        QCOMPARE(voice->speakerImageName(), before);
        cell->show();
        // Once shown again, the next 250 ms moves the frame on.
        m_env->clock().advance(250);
        QVERIFY(voice->speakerImageName() != before);

        // The row set again with the model no longer playing shows the still image.
        model->isPlaying = false;
        // Setting the same model again makes the row re-read isPlaying.
        cell->setMessageModel(model);
        QVERIFY(!voice->isAnimating());
        // Once stopped, the bubble shows the still image, and the clock no longer changes it.
        QCOMPARE(voice->speakerImageName(), still);
        m_env->clock().advance(1000);
        QCOMPARE(voice->speakerImageName(), still);
    }

    void timeRow()
    {
        // A time row is built on its own, without a model.
        EMChatTimeCell cell;
        QCOMPARE(cell.reuseIdentifier(), QStringLiteral("MessageCellTime"));
        cell.textLabel()->setText(QStringLiteral("昨天 23:30"));
        QCOMPARE(cell.textLabel()->alignment(), Qt::AlignCenter);
        // Centred text in a 14-pixel font.
        QCOMPARE(cell.textLabel()->font().pixelSize(), 14);
    }
};

// A full application main, as the rows are real widgets shown in a window.
QTEST_MAIN(TestMessageCells)
#include "tst_messagecells.moc"
