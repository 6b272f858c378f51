/*
 * Drives the chat screen through Qt Test against the embedded messaging service, with each test
 * opening chats through a fresh ChatFixture that stores messages, plays remote peers and settles
 * pending work. init builds the fixture; cleanup restores the application state, the camera
 * availability override and the camera factory before dropping it, so global state never leaks
 * into the next test. Data-driven tests pair a *_data slot with columns read back by QFETCH. The
 * anonymous-namespace helpers map widgets into window coordinates and report what a tap at a
 * widget's centre would reach; the layout and tap tests rely on them. The tests cover the life
 * cycle, time rows and paging, read acknowledgements, sending and the service's failure reports,
 * and whether controls can be reached by taps.
 */
#include "chat/ChatRouterEvents.h"
#include "chat/ChatViewController.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/LocationViewController.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/ImagePicker.h"
#include "core/UserProfileManager.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "contacts/ContactsScreens.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/chat/ChatFixture.h"
#include "tests/support/InkProbe.h"
#include "tests/support/UiProbe.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QScroller>
#include <QSet>
#include <QTest>
#include <QTextEdit>

namespace {
// Stored message times are offsets in milliseconds from this instant, so time-row grouping depends
// only on the gaps between them.
constexpr qint64 kNoon = 1765713600000LL; // a fixed instant the rows are laid out from

QString text(const char *key)
{
    // Resolves a key through the localization that initTestCase installs, so toasts and labels are
    // compared with localized text rather than literals.
    return Localization::text(key);
}

// Where `widget` is drawn in its window.
QRect inWindow(const QWidget *widget)
{
    // Mapping the origin to the window gives the top-left corner in window coordinates while the
    // size stays the same, so rectangles of widgets under different parents can be compared
    // directly.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// What a finger on the middle of `widget` would touch: `widget` itself or one of its children.
QString hitAtMiddleOf(QWidget *widget)
{
    // Pending layout requests are flushed first so geometries are current; otherwise childAt could
    // probe positions from before the last layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *window = widget->window();
    // childAt returns the topmost visible child at the point, which is the widget a real tap would
    // reach.
    QWidget *hit = window->childAt(inWindow(widget).center());
    // An empty result means the tap reaches the widget itself or one of its descendants, that is,
    // nothing covers it.
    if (hit == widget || (hit && widget->isAncestorOf(hit)))
        return QString();
    // No child at the centre, for instance because the widget lies outside the window.
    if (!hit)
        return QStringLiteral("nothing");
    // A scroll area's viewport stands for the scroll area (the text view, the rows).
    if (auto *area = qobject_cast<QAbstractScrollArea *>(hit->parentWidget()); area && area->viewport() == hit)
        hit = area;
    // Anything else is a covering widget, described by class name and objectName for the failure
    // message, for example a QLabel with its name in quotes.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(hit->metaObject()->className()), hit->objectName());
}
} // namespace

// The chat screen against the embedded messaging service: set-up and life cycle, rows and
// history, sending, receiving and read acknowledgements.
class TestChatScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> fx;

    // By default this opens the one-to-one chat with the fixture's partner.
    ChatViewController *open(const QString &chatter = ChatFixture::kPartner, ChatType type = ChatType::Single)
    {
        return fx->open(chatter, type);
    }

    void pull(ChatViewController *chat)
    {
        // Emits the refresh signal directly, as the refresh view would after a pull released past
        // the trigger; settle then lets the page load finish before the caller checks rows.
        Q_EMIT chat->slimeView()->refreshRequested();
        fx->settle();
    }

    MessageModelPtr lastModel(ChatViewController *chat)
    {
        // Returns null for an empty data source. A time row holds no MessageModelPtr, so value()
        // yields a null pointer if the last row is a time row.
        return chat->dataSource().isEmpty() ? nullptr : chat->dataSource().last().value<MessageModelPtr>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Localized text is installed once, before any test compares strings against text().
        Localization::install();
        // Contact screen makers are registered once for the whole run, before any chat is opened.
        ContactsScreens::registerMakers();
    }
    // Each test gets a fresh fixture, so the server, the store and the window never carry over
    // from earlier tests.
    void init() { fx = std::make_unique<ChatFixture>(); }
    void cleanup()
    {
        // ackRule and acksSent put the app in the background, so Active is restored before the
        // next test.
        Application::sharedApplication()->setApplicationState(Application::State::Active);
        // morePanelItemsInTheWindow overrides camera availability and the camera factory; both are
        // reset here, before the fixture goes.
        ImagePicker::overrideCameraAvailability(std::nullopt);
        CameraDevices::shared()->setFactory({});
        fx.reset();
    }

    // --- set-up and life cycle

    void lifeCycle_data()
    {
        // 0 is one-to-one, 1 a group and 2 a chatroom, as the rows name them and as lifeCycle
        // casts them with ChatType(type).
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("rightButton");
        // An empty class name means the right bar item opens no details screen; a one-to-one chat
        // shows a delete item instead.
        QTest::addColumn<QString>("details");

        QTest::newRow("one-to-one") << 0 << "delete" << "";
        QTest::newRow("group") << 1 << "to_group_details_normal40" << "ChatGroupDetailViewController";
        QTest::newRow("chatroom") << 2 << "to_group_details_normal40" << "ChatroomDetailViewController";
    }

    void lifeCycle()
    {
        QFETCH(int, type);
        QFETCH(QString, rightButton);
        QFETCH(QString, details);

        QString chatter = ChatFixture::kPartner;
        // A group is created by the partner with the member invited, and its returned groupId
        // becomes the chatter the screen is opened on.
        if (type == 1) {
            GroupDraft draft;
            draft.subject = QStringLiteral("周末牌局");
            draft.invitees = {ChatFixture::kMember};
            draft.style = GroupStyle::PrivateMemberCanInvite;
            chatter = fx->server().createGroup(ChatFixture::kPartner, draft).value.groupId;
        } else if (type == 2) {
            chatter = fx->server().createChatroom(ChatFixture::kPartner, QStringLiteral("牌友聊天室"), QString(), 200);
        }
        // Settling completes the creation traffic; clearing the recorded requests afterwards makes
        // the profile count below see only what opening the chat sends.
        fx->settle();
        fx->env().server().clear();

        // A QPointer is used so the comparison after back() stays valid even if the controller has
        // been deleted by then.
        QPointer<ChatViewController> chat = open(chatter, ChatType(type));
        QCOMPARE(chat->navigationItem()->rightBarButtonItem()->objectName(), rightButton);
        QCOMPARE(chat->conversation().conversationId, chatter);
        QCOMPARE(chat->chatter(), chatter);

        // The partner's profile is asked for in a one-to-one chat only.
        if (type == 0)
            QVERIFY(fx->env().server().waitForRequests(1));
        // Only requests to the member-profile path are counted: one for a one-to-one chat, none
        // for a group or a room.
        const QList<RecordedRequest> profiles = fx->env().server().requests(QStringLiteral("shop/member/memberByLoginNames.ajax"));
        QCOMPARE(profiles.size(), type == 0 ? 1 : 0);
        if (type == 0)
            QCOMPARE(profiles.first().v.toMap().value(QStringLiteral("loginNames")).toString(), chatter);

        // A user-defaults dictionary, keyed per member, that maps each chatroom id the member
        // joined to the room's name.
        const QString roomsKey = QStringLiteral("OnceJoinedChatrooms_") + ChatFixture::kMember;
        if (type == 2) {
            // Opening a chatroom joins it: the member appears among the occupants and the room is
            // recorded under the member's key with its name.
            QVERIFY(fx->server().chatroom(chatter).value.occupants.contains(ChatFixture::kMember));
            QCOMPARE(UserDefaults::standardUserDefaults()->dictionaryForKey(roomsKey).value(chatter).toString(),
                     QStringLiteral("牌友聊天室"));
        }

        if (!details.isEmpty()) {
            // The tap pushes the details controller, checked by class name; popping it returns to
            // the chat before the back step.
            UiProbe::tapBarItem(chat->navigationItem()->rightBarButtonItem());
            fx->settle();
            ViewController *shown = fx->navigation()->topViewController();
            QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), details);
            fx->navigation()->popViewControllerAnimated(false);
            fx->settle();
        }

        // A message, then back: the room is left and its messages go; chats keep theirs.
        fx->store(kNoon, MessageBody::forText(QStringLiteral("一条")), false, chatter, ChatType(type));
        // Going back from a chatroom leaves it, so the member drops out of the occupants and the
        // room's stored message is gone; chats and groups keep theirs.
        chat->back();
        fx->settle();
        QVERIFY(fx->navigation()->topViewController() != chat.data());
        // The bound kNoon + 1 makes the query include the message just stored at kNoon.
        const bool kept = !fx->client()->messagesBefore(chatter, kNoon + 1, 5).isEmpty();
        QCOMPARE(kept, type != 2);
        if (type == 2)
            QVERIFY(!fx->server().chatroom(chatter).value.occupants.contains(ChatFixture::kMember));
    }

    void backOnEmptyConversation_data()
    {
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("never a message") << false;
        QTest::newRow("with a message") << true;
    }

    // Leaving a chat that never had a message takes its empty conversation off the list.
    void backOnEmptyConversation()
    {
        QFETCH(bool, withMessage);
        ChatViewController *chat = open();
        if (withMessage)
            chat->sendTextMessage(QStringLiteral("在吗"));
        fx->settle();
        chat->back();
        fx->settle();
        bool listed = false;
        // listed becomes true as soon as any conversation has the partner's id.
        for (const Conversation &conversation : fx->client()->conversations())
            listed = listed || conversation.conversationId == ChatFixture::kPartner;
        QCOMPARE(listed, withMessage);
    }

    // --- rows and history

    void timeRows_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QString>("rows");

        // T marks a time row and M a message. Gaps are measured from the first message under the
        // current time row: at 0, 40, 80, 120 and 160 s, 80 is 80 s past 0, so it opens a new row,
        // and likewise 160 is 80 s past 80, giving TMMTMMTM. Sixty seconds still share a row and
        // 61 split. Messages stored 61 s earlier are shown in time order, which again gives TMTM.
        QTest::newRow("60 s share a time row") << QList<int>{0, 60} << "TMM";
        QTest::newRow("61 s split") << QList<int>{0, 61} << "TMTM";
        QTest::newRow("every 40 s") << QList<int>{0, 40, 80, 120, 160} << "TMMTMMTM";
        QTest::newRow("61 s back") << QList<int>{0, -61} << "TMTM";
        QTest::newRow("empty") << QList<int>{} << "";
    }

    void timeRows()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QString, rows);

        for (int s : seconds)
            fx->store(kNoon + s * 1000LL, MessageBody::forText(QStringLiteral("好")));
        ChatViewController *chat = open();
        QString shown;
        for (const QVariant &row : chat->dataSource())
            shown += row.value<MessageModelPtr>() ? QLatin1Char('M') : QLatin1Char('T');
        QCOMPARE(shown, rows);
        if (seconds.isEmpty())
            return;

        // After clearing, the next message starts a new time row whatever its time.
        QVERIFY(chat->chatTagDate());
        chat->removeAllMessages();
        // removeAllMessages first asks for confirmation; only tapping the localized ok button
        // clears the rows.
        QVERIFY(UiProbe::tapAlertButton(text("ok")));
        fx->settle();
        QVERIFY(!chat->chatTagDate());
        chat->addMessage(fx->store(kNoon, MessageBody::forText(QStringLiteral("新的"))));
        fx->settle();
        // Exactly two rows: a fresh time row followed by the new message.
        QCOMPARE(ChatFixture::rowKinds(chat).size(), 2);
        QCOMPARE(ChatFixture::rowKinds(chat).first(), QStringLiteral("T"));
    }

    // The newest 20 under one time row; each pull puts 20 older on top, the seam's time once.
    void olderPages()
    {
        const QList<Message> stored = fx->storeTexts(45, kNoon);
        ChatViewController *chat = open();
        QCOMPARE(chat->messages().size(), 20);
        // Of the 45 stored, the first page holds the newest 20, stored[25] to stored[44].
        QCOMPARE(ChatFixture::messageIds(chat->messages()), ChatFixture::messageIds(stored.mid(25)));
        // 21 rows: one time row and 20 messages.
        QCOMPARE(chat->dataSource().size(), 21);

        pull(chat);
        QCOMPARE(chat->messages().size(), 40);
        // After merging, the seam between pages gets no second time row.
        QCOMPARE(ChatFixture::rowKinds(chat).count(QStringLiteral("T")), 1);
        QCOMPARE(chat->dataSource().size(), 41);
        // The last of the older rows sits at the top.
        QCOMPARE(chat->tableView()->rowAtPoint(QPoint(10, 1)), 20);
        QVERIFY(!chat->slimeView()->isRefreshing());

        pull(chat);
        // The third pull brings in only the remaining 5: all 45 messages under one time row, 46
        // rows.
        QCOMPARE(ChatFixture::messageIds(chat->messages()), ChatFixture::messageIds(stored));
        QCOMPARE(chat->dataSource().size(), 46);

        // Nothing older: no reload, no move.
        const int offset = chat->tableView()->contentOffset();
        pull(chat);
        QCOMPARE(chat->dataSource().size(), 46);
        QCOMPARE(chat->tableView()->contentOffset(), offset);
    }

    // A member scrolled to the top of a chat pulls the rows down with the mouse: the drop shows
    // in the room the pull opens, and let go past the trigger the next 20 older messages come on
    // top. The rows scroll by drag: the drag starts on a row's own widget, and the scroller
    // moves the rows at its own pace (real time).
    void pullDownLoadsOlderMessages()
    {
        fx->storeTexts(45, kNoon);
        ChatViewController *chat = open();
        QCOMPARE(chat->messages().size(), 20);
        TableView *table = chat->tableView();
        Window *window = &fx->env().window();
        // This local lambda hides the member pull(): it drags with the mouse instead of emitting
        // the refresh signal.
        const auto pull = [&] {
            // Scrolling to the top first means the drag pulls past the start of the rows and shows
            // the refresh view.
            table->setContentOffset(0);
            const QPoint top = inWindow(table->viewport()).topLeft() + QPoint(table->width() / 2, 20);
            // The release point lies 40 px beyond the trigger distance, so letting go starts a
            // load.
            const QPoint pulled = top + QPoint(0, PullRefreshView::triggerDistance + 40);
            QWidget *pressed = window->childAt(top);
            // The press must land on a widget inside the viewport, that is, on a row's own widget,
            // because the rows scroll by drag.
            QVERIFY(pressed && table->viewport()->isAncestorOf(pressed));
            QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFrom(window, top));
            // Ten moves 20 ms apart give the real-time scroller the time to follow the finger.
            for (int step = 1; step <= 10; ++step) {
                QTest::mouseMove(pressed, pressed->mapFrom(window, top + (pulled - top) * step / 10));
                QTest::qWait(20);
            }
            // Held down: the drop is drawn at the table's top, as tall as the pull.
            QTRY_VERIFY(chat->slimeView()->isVisible() && chat->slimeView()->height() >= PullRefreshView::triggerDistance);
            // While held, the refresh view's top is flush with the table's top.
            QCOMPARE(inWindow(chat->slimeView()).top(), inWindow(table).top());
            QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFrom(window, pulled));
            fx->settle();
            QVERIFY(!chat->slimeView()->isVisible());
        };
        pull();
        QCOMPARE(chat->messages().size(), 40);
        QCOMPARE(ChatFixture::rowKinds(chat).count(QStringLiteral("T")), 1);
        // Once the rows are back in place, the last of the older rows stands at the top.
        QTRY_COMPARE(QScroller::scroller(table->viewport())->state(), QScroller::Inactive);
        QCOMPARE(table->rowAtPoint(QPoint(10, 1)), 20);
        pull();
        // The second pull brings the last 5; a third finds nothing older and leaves the count at
        // 45.
        QCOMPARE(chat->messages().size(), 45);
        pull();
        QCOMPARE(chat->messages().size(), 45);
    }

    // Messages of one millisecond across a page edge are all shown, each once.
    void sharedMillisecondAcrossPages()
    {
        QList<Message> stored;
        // All 25 share one millisecond, so the page edge at 20 falls inside that instant; paging
        // by time must neither drop nor repeat any of them.
        for (int i = 0; i < 25; ++i)
            stored << fx->store(kNoon, MessageBody::forText(QString::number(i)));
        ChatViewController *chat = open();
        pull(chat);
        const QStringList ids = ChatFixture::messageIds(chat->messages());
        QCOMPARE(ids.size(), 25);
        // The set of ids is as large as the list, so no message appears twice.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 25);
    }

    void emptyConversation()
    {
        ChatViewController *chat = open();
        QVERIFY(chat->dataSource().isEmpty());
        pull(chat);
        QVERIFY(chat->dataSource().isEmpty());
        // A pull on an empty conversation must still end the refresh state.
        QVERIFY(!chat->slimeView()->isRefreshing());
    }

    // Messages that waited offline: the loaded ones and the batch, newest, reloaded.
    void offlineBatch()
    {
        fx->storeTexts(45, kNoon);
        ChatViewController *chat = open();
        QList<Message> batch;
        for (int i = 1; i <= 3; ++i)
            batch << fx->store(kNoon + i * 1000, MessageBody::forText(QStringLiteral("离线%1").arg(i)));
        Q_EMIT fx->client()->offlineMessagesReceived(batch);
        fx->settle();
        // The 20 loaded plus the 3 offline, with the batch appended at the end in its own order.
        QCOMPARE(chat->messages().size(), 23);
        QCOMPARE(ChatFixture::messageIds(chat->messages().mid(20)), ChatFixture::messageIds(batch));
    }

    // Pulls, an arrival and the app coming back, all asked before any is done.
    void interleavedWork()
    {
        const QList<Message> stored = fx->storeTexts(45, kNoon);
        ChatViewController *chat = open();
        const Message arrived = fx->store(kNoon + 120000, MessageBody::forText(QStringLiteral("刚到")));
        // Two pulls, an arrival and the app becoming active are all requested before anything is
        // settled.
        Q_EMIT chat->slimeView()->refreshRequested();
        chat->addMessage(arrived);
        Q_EMIT chat->slimeView()->refreshRequested();
        Q_EMIT Application::sharedApplication()->didBecomeActive();
        fx->settle();

        // The expected messages are the 40 newest stored (stored.mid(5)) followed by the arrival:
        // together the overlapping requests add one page of 20 older messages and the arrival
        // exactly once.
        QCOMPARE(ChatFixture::messageIds(chat->messages()), ChatFixture::messageIds(stored.mid(5) + QList<Message>{arrived}));
        // A separate controller is used only for formatMessages, which gives the rows the same
        // message list would produce from scratch; the chat's rows must match, time rows included.
        ChatViewController probe(ChatFixture::kPartner, ChatType::Single);
        QStringList expected;
        for (const QVariant &row : probe.formatMessages(chat->messages())) {
            const MessageModelPtr model = row.value<MessageModelPtr>();
            expected << (model ? model->messageId() : QStringLiteral("T"));
        }
        QCOMPARE(ChatFixture::rowKinds(chat), expected);
    }

    // --- read acknowledgements

    void ackRule_data()
    {
        // ack is true only for a one-to-one message that is not yet acknowledged, comes from the
        // partner, and arrives while the app is active and the screen uncovered. Text and location
        // need no opening; image, video and voice need opened.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("acked");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("ack");

        const int text = int(BodyKind::Text);
        QTest::newRow("a text") << 0 << false << false << false << false << text << false << true;
        QTest::newRow("a group's text") << 1 << false << false << false << false << text << false << false;
        QTest::newRow("a room's text") << 2 << false << false << false << false << text << false << false;
        QTest::newRow("acknowledged already") << 0 << true << false << false << false << text << false << false;
        QTest::newRow("the member's own") << 0 << false << true << false << false << text << false << false;
        QTest::newRow("in the background") << 0 << false << false << true << false << text << false << false;
        QTest::newRow("covered") << 0 << false << false << false << true << text << false << false;
        QTest::newRow("a location") << 0 << false << false << false << false << int(BodyKind::Location) << false << true;
        // Each media kind gets one row where the body is still unopened and one where it has been
        // opened.
        for (BodyKind kind : {BodyKind::Image, BodyKind::Video, BodyKind::Voice}) {
            QTest::addRow("kind %d unopened", int(kind)) << 0 << false << false << false << false << int(kind) << false << false;
            QTest::addRow("kind %d opened", int(kind)) << 0 << false << false << false << false << int(kind) << true << true;
        }
    }

    void ackRule()
    {
        QFETCH(int, type);
        QFETCH(bool, acked);
        QFETCH(bool, own);
        QFETCH(bool, background);
        QFETCH(bool, covered);
        QFETCH(int, kind);
        QFETCH(bool, opened);
        QFETCH(bool, ack);

        ChatViewController *chat = open();
        // Covered means the screen is marked invisible, as when another screen lies over it.
        chat->setIsInvisible(covered);
        Application::sharedApplication()->setApplicationState(background ? Application::State::Background
                                                                         : Application::State::Active);
        // The message is built by hand with one body of the given kind and is never stored; only
        // the decision is tested.
        Message message;
        message.chatType = ChatType(type);
        message.isReadAcked = acked;
        message.from = own ? ChatFixture::kMember : ChatFixture::kPartner;
        MessageBody body;
        body.kind = BodyKind(kind);
        message.bodies = {body};
        QCOMPARE(chat->shouldAckMessage(message, opened), ack);
        // Whether messages are marked read depends only on the app being active and the screen
        // uncovered.
        QCOMPARE(chat->shouldMarkMessageAsRead(), !background && !covered);
    }

    void acksSent_data()
    {
        // moment picks the scenario; each branch below runs only for the moments it names.
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("acked");

        QTest::newRow("a text arrives") << "arrival" << true;
        QTest::newRow("a picture arrives") << "picture" << false;
        QTest::newRow("arrived while covered") << "covered" << false;
        QTest::newRow("uncovered again") << "uncovered" << true;
        QTest::newRow("a screen presented over it closes") << "presented" << true;
        QTest::newRow("in the loaded history") << "history" << true;
        QTest::newRow("the app comes back") << "active" << true;
    }

    // Where the partner receives read acknowledgements from.
    void acksSent()
    {
        QFETCH(QString, moment);
        QFETCH(bool, acked);

        // The partner is a remote peer whose inbox records the envelopes it receives, read
        // acknowledgements included.
        RemotePeer partner = fx->peer();
        ChatViewController *chat = nullptr;
        // For history the chat opens only after the message has arrived, so any acknowledgement
        // must come from the loaded history.
        if (moment != QLatin1String("history"))
            chat = open();
        // These three moments start with the screen covered, so the arrival itself sends no
        // acknowledgement.
        if (moment == QLatin1String("covered") || moment == QLatin1String("uncovered") || moment == QLatin1String("active"))
            chat->setIsInvisible(true);
        QPointer<ViewController> over;
        if (moment == QLatin1String("presented")) {
            // As the call screen is, over the whole window.
            over = new ViewController;
            chat->presentViewController(over, false);
        }
        MessageBody body = MessageBody::forText(QStringLiteral("你好"));
        if (moment == QLatin1String("picture")) {
            // An 8×8 red image is saved under the environment's root to make an image body; an
            // unopened picture is not acknowledged.
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            const QString path = fx->env().root() + QStringLiteral("/p.png");
            QVERIFY(image.save(path));
            body = MessageBody::forImage(path);
        }
        partner.send(ChatFixture::kMember, ChatType::Single, body);
        fx->settle();
        if (moment == QLatin1String("history"))
            chat = open();
        if (moment == QLatin1String("uncovered"))
            chat->setIsInvisible(false);
        if (moment == QLatin1String("presented")) {
            // Presenting another screen marks the chat invisible.
            QVERIFY(chat->isInvisible());
            over->dismissViewControllerAnimated(false);
        }
        // Uncover the screen and clear the inbox, then send a second message while in the
        // background: no acknowledgement may go out until the app becomes active again.
        if (moment == QLatin1String("active")) {
            chat->setIsInvisible(false);
            partner.clearInbox();
            partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("再来")));
            Application::sharedApplication()->setApplicationState(Application::State::Background);
            fx->settle();
            // While the app is in the background, no acknowledgement is sent.
            QVERIFY(partner.envelopes(QStringLiteral("readAck")).isEmpty());
            Application::sharedApplication()->setApplicationState(Application::State::Active);
            Q_EMIT Application::sharedApplication()->didBecomeActive();
        }
        fx->settle();
        QCOMPARE(!partner.envelopes(QStringLiteral("readAck")).isEmpty(), acked);
        // Once only, however often the screen becomes visible.
        chat->setIsInvisible(false);
        fx->settle();
        QVERIFY(partner.envelopes(QStringLiteral("readAck")).size() <= 1);
    }

    // --- sending and the service's reports

    void forbiddenWords()
    {
        RemotePeer partner = fx->peer();
        // The server rejects any message containing a listed word, so the send below ends as
        // Failed with the localized toast.
        fx->server().setForbiddenWords({QStringLiteral("出千")});
        ChatViewController *chat = open();
        chat->sendTextMessage(QStringLiteral("教你出千"));
        fx->settle();
        MessageModelPtr model = lastModel(chat);
        QCOMPARE(model->status(), int(DeliveryState::Failed));
        QCOMPARE(UiProbe::toastText(), text("message.forbiddenWords"));
        // The last row is the sent message; its cell must offer the retry button.
        auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
        QVERIFY(cell && cell->retryButton()->isVisible());

        // Resent once the words are allowed: delivered.
        fx->server().setForbiddenWords({});
        // With the list emptied, the retry sends the same message again: it is delivered, and the
        // partner receives exactly one copy.
        UiProbe::tap(cell->retryButton());
        fx->settle();
        QCOMPARE(lastModel(chat)->status(), int(DeliveryState::Delivered));
        QCOMPARE(partner.receivedMessages().size(), 1);
    }

    void sendFailure_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toastKey"); // empty: no toast

        QTest::newRow("refused") << int(MessagingErrorCode::General) << QString();
        QTest::newRow("longer than the server takes") << int(MessagingErrorCode::TooLong) << "message.tooLong";
    }

    void sendFailure()
    {
        QFETCH(int, code);
        QFETCH(QString, toastKey);
        // failNext makes only the next send operation fail with the given code. A general refusal
        // shows no toast; a too-long message shows one.
        fx->server().failNext(QStringLiteral("send"), MessagingError{MessagingErrorCode(code), QStringLiteral("发送失败")});
        ChatViewController *chat = open();
        chat->sendTextMessage(QStringLiteral("你好"));
        fx->settle();
        QCOMPARE(lastModel(chat)->status(), int(DeliveryState::Failed));
        if (toastKey.isEmpty())
            QVERIFY(UiProbe::toastText().isNull());
        else
            QCOMPARE(UiProbe::toastText(), text(toastKey.toLatin1().constData()));
    }

    // Faces chosen in the panel and sent keep their colours in the member's own bubble, as in
    // the panel and the input.
    void facesShowInColourInTheBubble()
    {
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        DXMessageToolBar *bar = chat->chatToolBar();
        // The input is tapped first, then the face button opens the face panel, which the bar
        // reports through activityButtomView.
        UiProbe::tap(bar->inputTextView()->viewport());
        UiProbe::tap(bar->faceButton());
        fx->settle();
        QWidget *panel = bar->activityButtomView();
        QVERIFY(panel);
        // Each of the four code points must show on exactly one widget in the panel, and tapping
        // it adds that face to the input.
        for (const char32_t face : {0x1F60A, 0x1F603, 0x1F609, 0x1F60E}) {
            // fromUcs4 with a length of 1 builds a one-character string from the code point.
            const QList<QWidget *> shown = UiProbe::widgetsShowing(panel, QString::fromUcs4(&face, 1));
            QCOMPARE(shown.size(), 1);
            UiProbe::tap(shown.first());
        }
        // Return sends the input's contents.
        QTest::keyClick(bar->inputTextView(), Qt::Key_Return);
        fx->settle();
        const MessageModelPtr sent = lastModel(chat);
        QVERIFY(sent && sent->isSender);
        QTRY_COMPARE(partner.receivedMessages().size(), 1);
        auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
        QVERIFY(cell && cell->bubbleView());
        // InkProbe counts yellow pixels in the bubble; more than 80 shows the faces were drawn in
        // colour. The count is printed if the check fails.
        QVERIFY2(InkProbe::yellowPixels(cell->bubbleView()) > 80, qPrintable(QString::number(InkProbe::yellowPixels(cell->bubbleView()))));
    }

    void typingWithAPanelOpen_data()
    {
        QTest::addColumn<bool>("face"); // else the more panel
        QTest::newRow("face panel") << true;
        QTest::newRow("more panel") << false;
    }

    // On a desktop the member opens a panel beside the text field and goes on typing: the keys
    // reach the field and Enter sends what was typed to the partner.
    void typingWithAPanelOpen()
    {
        QFETCH(bool, face);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        // Keyboard focus needs an active window, so the test waits until the window is active.
        fx->env().window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fx->env().window()));
        DXMessageToolBar *bar = chat->chatToolBar();
        UiProbe::tap(bar->inputTextView()->viewport());
        // Focus must be in the text view before the panel opens.
        QVERIFY(bar->inputTextView()->hasFocus());
        UiProbe::tap(face ? bar->faceButton() : bar->moreButton());
        fx->settle();
        // The selected button shows that its panel is open.
        QVERIFY((face ? bar->faceButton() : bar->moreButton())->isSelected());
        // Keys go to whichever widget has focus, which proves the focus stayed in the field while
        // the panel was open.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        fx->settle();
        QTRY_COMPARE(partner.receivedMessages().size(), 1);
        QCOMPARE(partner.receivedMessages().first().bodies.first().text, QStringLiteral("ok"));
        // After sending, the input is empty again.
        QCOMPARE(bar->inputTextView()->toPlainText(), QString());
    }

    // A resend tap on a message still on its way does nothing; a failed one goes once.
    void resendOnce()
    {
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        // Holding deliveries keeps the message Delivering, so the resend tap comes while the
        // message is still on its way.
        fx->server().holdDeliveries(true);
        chat->sendTextMessage(QStringLiteral("稍等"));
        fx->settle();
        const int row = int(chat->dataSource().size()) - 1;
        QCOMPARE(lastModel(chat)->status(), int(DeliveryState::Delivering));
        // The resend event is raised the way a cell raises it, carrying the cell under
        // kShouldResendCell, and must return true.
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kResendButtonTapEventName),
                                          {{QString::fromLatin1(kShouldResendCell),
                                            QVariant::fromValue<QObject *>(chat->tableView()->cellForRow(row))}}));
        fx->server().holdDeliveries(false);
        // Once the held deliveries go out, the partner has exactly one copy, so the resend tap
        // sent nothing more.
        fx->server().deliverPending();
        fx->settle();
        QCOMPARE(partner.receivedMessages().size(), 1);
    }

    void receipt()
    {
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        chat->sendTextMessage(QStringLiteral("看到了吗"));
        fx->settle();
        const MessageModelPtr sent = lastModel(chat);
        QVERIFY(!sent->message().isReadAcked);
        // The partner's read acknowledgement marks the sent message as read, and its cell then
        // shows the localized hasRead label.
        partner.sendReadAck(sent->messageId());
        fx->settle();
        QVERIFY(lastModel(chat)->message().isReadAcked);
        auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
        QVERIFY(cell && cell->hasRead()->isVisible());
        QCOMPARE(cell->hasRead()->text(), text("hasRead"));
    }

    void commandMessage()
    {
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        // A command message only raises the localized toast and adds no row.
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forCommand(QStringLiteral("refresh")));
        fx->settle();
        QCOMPARE(UiProbe::toastText(), text("receiveCmd"));
        QVERIFY(chat->dataSource().isEmpty());
    }

    void receivedEveryKind()
    {
        RemotePeer partner = fx->peer();
        ChatViewController *chat = open();
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("来一局")));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forLocation(32.05, 118.78, QStringLiteral("新街口")));
        fx->settle();
        QCOMPARE(chat->messages().size(), 2);
        // Both a text and a location are shown, the location last.
        QCOMPARE(lastModel(chat)->type, int(BodyKind::Location));
        // Another conversation's message stays out.
        RemotePeer other = fx->peer(QStringLiteral("13800000002"));
        other.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("别处")));
        fx->settle();
        QCOMPARE(chat->messages().size(), 2);
    }

    // --- what a member reaches with taps in the window

    void barAnswersTapsWhereDrawn_data()
    {
        // tag selects which of the three bar buttons the test taps.
        QTest::addColumn<int>("tag");
        QTest::newRow("face") << int(DXMessageToolBar::FaceTag);
        QTest::newRow("more") << int(DXMessageToolBar::MoreTag);
        QTest::newRow("voice") << int(DXMessageToolBar::StyleChangeTag);
    }

    // The bar is made while the screen still has a widget's default size; laid out at the
    // window's width, each control lies inside the window, nothing covers it, and a tap on it
    // does what the member asked.
    void barAnswersTapsWhereDrawn()
    {
        QFETCH(int, tag);
        ChatViewController *chat = open();
        DXMessageToolBar *bar = chat->chatToolBar();
        const QRect window = fx->env().window().rect();
        // Each control is paired with a name used only in failure messages.
        const QList<QPair<QString, QWidget *>> controls{{QStringLiteral("☺"), bar->faceButton()},
                                                        {QStringLiteral("+"), bar->moreButton()},
                                                        {QStringLiteral("the voice switch"), bar->styleChangeButton()},
                                                        {QStringLiteral("the text view"), bar->inputTextView()}};
        // Each control must be reachable at its centre and must lie wholly inside the window.
        for (const auto &[name, control] : controls) {
            const QString covered = hitAtMiddleOf(control);
            QVERIFY2(covered.isEmpty(), qPrintable(QStringLiteral("a tap on %1 lands on %2").arg(name, covered)));
            QVERIFY2(window.contains(inWindow(control)), qPrintable(name + QStringLiteral(" reaches out of the window")));
        }
        // The text view ends to the left of the face button, so the two do not overlap.
        QVERIFY(inWindow(bar->inputTextView()).right() < inWindow(bar->faceButton()).left());

        ControlButton *button = tag == DXMessageToolBar::FaceTag   ? bar->faceButton()
                                : tag == DXMessageToolBar::MoreTag ? bar->moreButton()
                                                                   : bar->styleChangeButton();
        const QString covered = hitAtMiddleOf(button);
        QVERIFY2(covered.isEmpty(), qPrintable(QStringLiteral("a tap on the button lands on ") + covered));
        UiProbe::tap(button);
        fx->settle();
        QVERIFY(button->isSelected());
        // The voice switch swaps the text view for the record button at the same left edge and
        // width, and both stay reachable.
        if (tag == DXMessageToolBar::StyleChangeTag) {
            // The record button takes the text view's place, as wide.
            QVERIFY(bar->recordButton()->isVisible());
            QVERIFY(!bar->inputTextView()->isVisible());
            QCOMPARE(inWindow(bar->recordButton()).left(), inWindow(bar->inputTextView()).left());
            QCOMPARE(bar->recordButton()->width(), bar->inputTextView()->width());
            QVERIFY(hitAtMiddleOf(bar->recordButton()).isEmpty());
            QVERIFY(hitAtMiddleOf(bar->faceButton()).isEmpty());
            return;
        }
        // The face and more buttons open their own panel: as wide as the window and inside it.
        QWidget *panel = bar->activityButtomView();
        QCOMPARE(panel, tag == DXMessageToolBar::FaceTag ? bar->faceView() : bar->moreView());
        QVERIFY(panel->isVisible());
        QCOMPARE(inWindow(panel).width(), window.width());
        QVERIFY(window.contains(inWindow(panel)));
        // The rows end above the bar and its panel.
        QCOMPARE(inWindow(chat->tableView()).bottom() + 1, inWindow(bar).top());
    }

    void morePanelItemsInTheWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("拍照") << "拍照";
        QTest::newRow("图片") << "图片";
        QTest::newRow("位置") << "位置";
        QTest::newRow("视频") << "视频";
        QTest::newRow("语音通话") << "语音通话";
        QTest::newRow("视频通话") << "视频通话";
    }

    // Every item of the more panel is drawn whole inside the window with its caption under it,
    // and a tap on it opens what it names.
    void morePanelItemsInTheWindow()
    {
        QFETCH(QString, item);
        // The camera is reported as available and served by a fake source, so the camera item
        // opens a picker without real hardware.
        ImagePicker::overrideCameraAvailability(true);
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        QVariant callOut;
        QObject observer;
        // The observer stores the object of any callOutWithChatter notification in callOut, which
        // the call items are checked against.
        NotificationCenter::defaultCenter()->addObserver(&observer, QStringLiteral("callOutWithChatter"),
                                                         [&callOut](const Notification &n) { callOut = n.object; });
        ChatViewController *chat = open();
        DXMessageToolBar *bar = chat->chatToolBar();
        UiProbe::tap(bar->moreButton());
        fx->settle();
        auto *panel = qobject_cast<DXChatBarMoreView *>(bar->activityButtomView());
        QVERIFY(panel);

        QLabel *caption = nullptr;
        // The caption is the label whose text equals the item; if several match, the last one
        // found wins.
        for (QLabel *label : panel->findChildren<QLabel *>())
            caption = label->text() == item ? label : caption;
        QVERIFY(caption && caption->isVisible());
        // Maps each caption to the panel button it belongs to.
        const QHash<QString, ControlButton *> buttons{
            {QStringLiteral("拍照"), panel->takePicButton()},      {QStringLiteral("图片"), panel->photoButton()},
            {QStringLiteral("位置"), panel->locationButton()},     {QStringLiteral("视频"), panel->videoButton()},
            {QStringLiteral("语音通话"), panel->audioCallButton()}, {QStringLiteral("视频通话"), panel->videoCallButton()}};
        ControlButton *button = buttons.value(item);
        QVERIFY(button && button->isVisible());
        // The caption stands centred under its button.
        QVERIFY(qAbs(inWindow(button).center().x() - inWindow(caption).center().x()) <= 1);
        // The caption starts right below the button's last pixel row.
        QCOMPARE(inWindow(caption).top(), inWindow(button).bottom() + 1);
        const QRect window = fx->env().window().rect();
        QVERIFY(window.contains(inWindow(button)));
        QVERIFY(window.contains(inWindow(caption)));
        // The caption is wide enough to show its whole text.
        QVERIFY(caption->fontMetrics().horizontalAdvance(item) <= caption->width());
        const QString covered = hitAtMiddleOf(button);
        QVERIFY2(covered.isEmpty(), qPrintable(QStringLiteral("a tap on %1 lands on %2").arg(item, covered)));

        UiProbe::tap(button);
        fx->settle();
        // The location item pushes the location screen.
        if (item == u"位置") {
            QVERIFY(qobject_cast<LocationViewController *>(fx->top()));
        } else if (item.endsWith(u"通话")) {
            // The call items post the call-out notification: type 1 for a video call, 0 for a
            // voice call.
            QCOMPARE(callOut.toMap().value(QStringLiteral("type")).toInt(), item == u"视频通话" ? 1 : 0);
        } else {
            QVERIFY(chat->imagePicker());
            // The remaining items open the image picker: the camera, the photo library, or the
            // saved photos album for the video item. The picker is cancelled afterwards to close
            // it.
            const ImagePicker::Source source = item == u"拍照"   ? ImagePicker::Source::Camera
                                               : item == u"图片" ? ImagePicker::Source::PhotoLibrary
                                                                             : ImagePicker::Source::SavedPhotosAlbum;
            QCOMPARE(chat->imagePicker()->source(), source);
            chat->imagePicker()->cancel();
            fx->settle();
        }
    }

    // The member's own rows carry the name and the avatar of the member's profile, not the
    // account number and the grey default.
    void ownRowsNamedAsTheMember()
    {
        // The member's profile is saved with a name and a relative avatar path, and the profile
        // manager is set up for the member before the chat opens.
        AppConfig::saveUserInfo({{QStringLiteral("id"), 9},
                                 {QStringLiteral("loginName"), ChatFixture::kMember},
                                 {QStringLiteral("memberName"), QStringLiteral("牌友老张")},
                                 {QStringLiteral("head"), QStringLiteral("upload/head/9.png")}});
        UserProfileManager::sharedInstance()->initProfilo(ChatFixture::kMember);
        ChatViewController *chat = open();
        chat->sendTextMessage(QStringLiteral("到了"));
        fx->settle();
        const MessageModelPtr own = lastModel(chat);
        QVERIFY(own && own->isSender);
        QCOMPARE(own->nickName, QStringLiteral("牌友老张"));
        // The avatar URL is the server's base URL followed by the saved relative path.
        QCOMPARE(own->headImageURL.toString(), AppServer::ServerBaseURL() + QStringLiteral("upload/head/9.png"));
    }

    // Each open chat shows a call record only when it is of its own partner; none stores it.
    void callRecordShownInItsChat()
    {
        ChatViewController *partnerChat = open();
        ChatViewController *otherChat = open(QStringLiteral("13800000002"));
        // The call record is built but never stored; its conversation id names the partner, and it
        // reaches the chats only through the insertCallMessage notification.
        Message record = Message::make(ChatFixture::kPartner, ChatType::Single, MessageBody::forText(QStringLiteral("通话时长 00:12")));
        record.conversationId = ChatFixture::kPartner;
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("insertCallMessage"), QVariant::fromValue(record));
        fx->settle();
        QCOMPARE(partnerChat->messages().size(), 1);
        QVERIFY(otherChat->messages().isEmpty());
        // Nothing is stored for the partner before kNoon * 2, so the record lives only in the open
        // chat's rows.
        QVERIFY(fx->client()->messagesBefore(ChatFixture::kPartner, kNoon * 2, 5).isEmpty());
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestChatScreen)
#include "tst_chatscreen.moc"
