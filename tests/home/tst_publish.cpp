/*
 * Drives the invite publish form end to end in a test harness, with a fake app server that records
 * and answers requests and an in-memory messaging server holding the member and three friend
 * accounts. Each test function gets a fresh environment from init(), which creates the accounts
 * and friendships, signs the member in, saves a user id and pushes a new form. cleanup() tears
 * everything down again. Tests fill the form either through its fields and callbacks directly or
 * through taps, then read the recorded request bodies, the notices shown and the messages the
 * friends received.
 */
#include "core/AgreementView.h"
#include "core/AppConfig.h"
#include "core/Popupwindow.h"
#include "home/Home_PGListController.h"
#include "home/PY_PlaySearchController.h"
#include "home/PY_ReleaseReservationController.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/DateTaps.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimeZone>

namespace {
// Request path the form publishes to; tests queue replies for it and read the recorded bodies back
// from it.
const QString kPublish = QStringLiteral("shop/invite/publishInvite.ajax");
// Request path the form fetches card types from; the same path serves the success, empty, refused
// and non-JSON answers below.
const QString kPlayTypePage = QStringLiteral("shop/playType.html");
using TestMembers::kMember;
// Every account in the messaging server shares this password, both for creation and for sign-in.
const QString kPublishPassword = QStringLiteral("123456");
// Order matters: publish() chooses the first n of these, and expects exactly those, comma-joined
// in this order, as "friendIds".
const QStringList kFriends{QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")};
using Form = PY_ReleaseReservationController;

// Flushes posted events and processes pending ones thirty times over, so events posted while
// earlier ones were handled also run. It is a fixed count, not a wait on any condition.
void settleForm()
{
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Two card types in sheet order, so the sheet reads the first name, then the second, then "取消".
// The second id is the integer 42, which playPicker() expects to reach the play picker as the
// string "42".
QVariantList cardTypes()
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("2d638dc423184042be1377d9c7c30c4b")}, {QStringLiteral("name"), QStringLiteral("扑克")}},
            QVariantMap{{QStringLiteral("id"), 42}, {QStringLiteral("name"), QStringLiteral("麻将")}}};
}
} // namespace

// The publish form against the fake app server and the embedded messaging service: the checks
// in their order, the sheets' codes, the card types, the time panel, the hall, what is sent,
// and the chat message each chosen friend receives.
class TestPublish : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Messaging server backed by an in-memory store, so each test starts with no accounts or
    // messages.
    std::unique_ptr<EmbeddedServer> server;
    // Set in init() from the environment; used to push the form and to read which controller is on
    // top.
    NavigationController *navigation = nullptr;
    // A QPointer clears itself if the form is destroyed, so form.data() can still be compared
    // after a successful publish closes the form.
    QPointer<Form> form;

    // Every field filled as a member would leave it; a note typed.
    void fill()
    {
        // The fields are set directly rather than through their pickers. Target and payer use each
        // sheet's first entry, so a filled form sends code "0" for both.
        form->field(Form::TimeField)->setText(QStringLiteral("2026-12-20 15:00"));
        form->field(Form::PlaceField)->setText(QStringLiteral("西湖边"));
        // The play goes in through the play picker's callback; its id "p11" is what publish()
        // expects as "playTypeId". No card type is set, and the form still publishes.
        form->callBackPlaySearchController({{QStringLiteral("id"), QStringLiteral("p11")}, {QStringLiteral("name"), QStringLiteral("掼蛋")}});
        form->field(Form::TargetField)->setText(QStringLiteral("男女不限"));
        form->field(Form::CountField)->setText(QStringLiteral("3"));
        form->field(Form::PayerField)->setText(QStringLiteral("AA制"));
        form->noteView()->setText(QStringLiteral("带茶"));
    }

    // Body of the most recent publish request as a map; it is only meaningful once a request has
    // been recorded.
    QVariantMap sent() const { return env->server().lastRequest(kPublish).v.toMap(); }

    // Opens the sheet behind a button tag, taps the entry whose title matches and lets the form
    // settle. The checks abort the helper if no sheet appears or the entry is missing.
    void chooseInSheet(int buttonTag, const QString &entry)
    {
        form->clickButtonMethod(buttonTag);
        QVERIFY(UiProbe::actionSheet());
        QVERIFY(UiProbe::tapSheetButton(entry));
        settleForm();
    }

private Q_SLOTS:
    // QtTest runs this before every test function, so no test sees another's form, server or
    // replies.
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        // The account calls are treated as returning a falsy value on success, hence the
        // negations.
        QVERIFY(!server->createAccount(kMember, kPublishPassword));
        for (const QString &name : kFriends) {
            QVERIFY(!server->createAccount(name, kPublishPassword));
            // Each friend is requested by the member and then accepts, so all three are friends of
            // the member before the form opens.
            QVERIFY(!server->requestBuddy(kMember, name, QString()));
            QVERIFY(!server->answerBuddyRequest(name, kMember, true));
        }
        // Signs the member into the messaging server with data kept under the environment root;
        // the chat messages in publish() are sent from this client.
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"), kMember, kPublishPassword);
        QVERIFY(!client->loginInfo().isEmpty());
        // The id "7" saved here comes back as "memberId" in every publish body.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("loginName"), kMember}});
        navigation = env->navigation(QStringLiteral("约牌友"));
        form = new Form;
        // Pushed without animation, so the form is on top and laid out for the next checks at
        // once.
        navigation->pushViewController(form, false);
    }

    // Runs after every test function, including failed ones.
    void cleanup()
    {
        // The popup is a shared instance that outlives the environment, so it is hidden
        // explicitly, or a time panel left open would carry into the next test.
        Popupwindow::shareInstance()->hide();
        env.reset();
        // The shared messaging client is dropped after the environment but before the server it
        // signed in to.
        MessagingClient::resetShared();
        server.reset();
    }

    // Checks the title, placeholders and every picker button of a fresh form, then compares a
    // screenshot of the window.
    void startsEmpty()
    {
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("发布邀约"));
        QCOMPARE(form->field(Form::PlaceField)->placeholderText(), QStringLiteral("请输入地点或选择牌馆"));
        QCOMPARE(form->field(Form::CountField)->placeholderText(), QStringLiteral("请输入人数"));
        QVERIFY(form->noteView()->isShowingPlaceholder());
        QCOMPARE(form->noteView()->placeholder(), QStringLiteral("请输入备注（选填）"));
        QCOMPARE(form->friendsLabel()->text(), QStringLiteral("请选择牌友"));
        // Each tag is reported on failure, so a missing button can be identified.
        for (int tag : {Form::TimeButton, Form::CardTypeButton, Form::PlayButton, Form::TargetButton, Form::PayerButton, Form::FriendsButton})
            QVERIFY2(form->button(tag), qPrintable(QString::number(tag)));
        // Every caption, hint and button reads whole ("选择牌馆" within its green button).
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("publish-form"));
    }

    // The form, taller than the window, scrolls by a finger's drag under a thin indicator, with
    // no desktop scroll bar: a tap on the right edge of a field's row reaches the row.
    void theFormScrollsByADrag()
    {
        // A drag scrolls the content, so the bar's maximum must be positive even though the bar
        // itself is hidden.
        QScrollArea *scroll = form->scrollView();
        QScrollBar *bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(!bar->isVisible());
        auto *indicator = scroll->findChild<QWidget *>(QStringLiteral("scrollIndicator"), Qt::FindDirectChildrenOnly);
        QVERIFY(indicator && indicator->isVisible());
        QVERIFY(indicator->width() <= 4);
        const int indicatorTop = indicator->y();
        QWidget *window = &env->window();
        QLineEdit *place = form->field(Form::PlaceField);
        // A point five pixels inside the window's right edge, level with the place field, is where
        // a desktop scroll bar would sit.
        const QPoint rightEdge(window->width() - 5, place->mapTo(window, place->rect().center()).y());
        QWidget *hit = UiProbe::hitAt(window, rightEdge);
        QVERIFY2(scroll->widget()->isAncestorOf(hit), qPrintable(UiProbe::describeHit(hit)));
        const QPoint middle = scroll->mapTo(window, scroll->rect().center());
        // Dragging 250 pixels upward from the centre scrolls the content down.
        UiProbe::slowDrag(middle, middle - QPoint(0, 250));
        QTRY_VERIFY(bar->value() > 0);
        // The test waits until the kinetic scroll has stopped, so the indicator's position is
        // final before it is compared with where it started.
        QTRY_COMPARE(QScroller::scroller(scroll->viewport())->state(), QScroller::Inactive);
        QVERIFY(indicator->y() > indicatorTop);
        VELMORA_VERIFY_SCREEN(window, QStringLiteral("publish-form-scrolled"));
    }

    // The count takes digits only: letters typed into it are not kept.
    void countTakesDigits()
    {
        // Tapping is expected to focus the field, so the key clicks below go to it.
        QLineEdit *count = form->field(Form::CountField);
        UiProbe::tap(count);
        QVERIFY(count->hasFocus());
        // Letters and the minus sign are dropped and the digits kept in order: "a1b2-" leaves
        // "12".
        QTest::keyClicks(count, QStringLiteral("a1b2-"));
        QCOMPARE(count->text(), QStringLiteral("12"));
    }

    // Each row's tag is the caption's text, which pickerRows() uses to find the caption label.
    void pickerRows_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("时间") << int(Form::TimeButton);
        QTest::newRow("牌类") << int(Form::CardTypeButton);
        QTest::newRow("玩法") << int(Form::PlayButton);
        QTest::newRow("对象") << int(Form::TargetButton);
        QTest::newRow("类型") << int(Form::PayerButton);
        QTest::newRow("邀请好友") << int(Form::FriendsButton);
    }

    // A picker row answers anywhere above its bottom line, its caption included, and shows
    // what was picked on the caption's line.
    void pickerRows()
    {
        // The button's parent is taken as the row's line widget, and all coordinates below are
        // within it.
        QFETCH(int, tag);
        // Delivers pending layout requests first, so the geometry mapped below is up to date.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPushButton *button = form->button(tag);
        QWidget *line = button->parentWidget();
        const auto centreY = [this](QWidget *widget) { return widget->mapTo(&env->window(), widget->rect().center()).y(); };
        QLabel *caption = nullptr;
        // The last label whose text equals the row's data tag is taken as the caption.
        for (QLabel *label : form->view()->findChildren<QLabel *>())
            if (label->text() == QString::fromUtf8(QTest::currentDataTag()))
                caption = label;
        QVERIFY(caption);
        const int captionX = caption->mapTo(line, caption->rect().center()).x();
        // The field a button fills has the tag one below the button's. The friends row shows its
        // choice in a label instead.
        QWidget *value = tag == Form::FriendsButton ? static_cast<QWidget *>(form->friendsLabel()) : form->field(tag - 1);
        // The widget centres must agree within one pixel, and so must the drawn ink, which catches
        // text drawn off-centre inside a correctly placed widget.
        QVERIFY(qAbs(centreY(value) - centreY(caption)) <= 1);
        // As drawn: the hint, then what was picked, on the caption's line.
        QVERIFY(qAbs(InkProbe::inkCentreY(value) - InkProbe::inkCentreY(caption)) <= 1);
        if (auto *field = qobject_cast<QLineEdit *>(value)) {
            // The ink is checked again with text in place of the placeholder, since the two can be
            // drawn at different heights.
            field->setText(QStringLiteral("麻将"));
            QVERIFY(qAbs(InkProbe::inkCentreY(value) - InkProbe::inkCentreY(caption)) <= 1);
        }
        // Top-left corner, bottom below the caption and middle of the right edge: all three must
        // hit the button, so the button covers the whole line, caption included.
        for (const QPoint &at : {QPoint(3, 2), QPoint(captionX, line->height() - 3),
                                 QPoint(line->width() - 3, line->height() / 2)})
            QCOMPARE(env->window().childAt(line->mapTo(&env->window(), at)), button);
        QSignalSpy taps(button, &QPushButton::clicked);
        // A real tap at the caption's bottom must raise the button's clicked signal exactly once.
        UiProbe::tapAt(line->mapTo(&env->window(), QPoint(captionX, line->height() - 3)));
        QCOMPARE(taps.size(), 1);
    }

    // Rows follow the form's check order, each with the notice expected when that field is the
    // first empty one.
    void checkOrder_data()
    {
        QTest::addColumn<int>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("time") << int(Form::TimeField) << QStringLiteral("请选择时间");
        QTest::newRow("place") << int(Form::PlaceField) << QStringLiteral("请填写地点");
        QTest::newRow("play") << int(Form::PlayField) << QStringLiteral("请选择玩法");
        QTest::newRow("target") << int(Form::TargetField) << QStringLiteral("请选择邀约对象");
        QTest::newRow("count") << int(Form::CountField) << QStringLiteral("请填写人数");
        QTest::newRow("payer") << int(Form::PayerField) << QStringLiteral("请选择消费类型");
    }

    // Each check in turn: emptying one field (and every one below it) shows its message and
    // sends nothing.
    void checkOrder()
    {
        QFETCH(int, emptied);
        QFETCH(QString, message);
        fill();
        // The note is last, so it is cleared in every row.
        const QList<int> order{Form::TimeField, Form::PlaceField, Form::PlayField, Form::TargetField,
                               Form::CountField, Form::PayerField, Form::NoteView};
        // Clears the named field and every field after it in the order. The fields before it stay
        // filled, so the notice shown proves that the earlier checks passed and this check failed.
        for (qsizetype i = order.indexOf(emptied); i < order.size(); ++i) {
            if (order.at(i) == Form::NoteView)
                form->noteView()->clear();
            else
                form->field(order.at(i))->clear();
        }
        if (emptied == Form::NoteView)
            form->endEditing();
        UiProbe::tap(form->publishButton());
        // The notice must be the message of the first empty field and must use the "prompt" image.
        QCOMPARE(UiProbe::noticeText(), message);
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        // A short wait gives a request the chance to be recorded; none may be.
        QTest::qWait(50);
        QVERIFY(env->server().requests(kPublish).isEmpty());
    }

    // The note either stays untouched or is typed into and then emptied again.
    void noteIsOptional_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("untouched") << false;
        QTest::newRow("typed, then emptied") << true;
    }

    // The note's prompt says 选填: a form without a note publishes, its "desc" empty (the grey
    // prompt is no note), whether the note was never touched or emptied again.
    void noteIsOptional()
    {
        QFETCH(bool, edited);
        fill();
        // Cleared and editing ended, so the note shows its grey placeholder again.
        form->noteView()->clear();
        form->endEditing();
        if (edited) {
            QVERIFY(UiProbe::tap(form->noteView()));
            QTest::keyClicks(form->noteView(), QStringLiteral("tea"));
            // Three backspaces remove the three typed letters, leaving the note empty.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(form->noteView(), Qt::Key_Backspace);
            QVERIFY(form->noteView()->text().isEmpty());
        }
        QVERIFY(form->noteView()->placeholder().contains(QStringLiteral("选填")));
        env->server().reply(kPublish, serverAnswer(QString()));
        QVERIFY(UiProbe::tap(form->publishButton()));
        QTRY_COMPARE(env->server().requests(kPublish).size(), 1);
        // "desc" must be an empty string, not the placeholder's text.
        QCOMPARE(sent().value(QStringLiteral("desc")), QVariant(QString()));
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("发布成功"));
    }

    // Time, place and a card type are set, but no play; the form must still stop at the play
    // check, so a card type alone does not satisfy it.
    void cardTypeButNoPlay()
    {
        env->server().reply(kPlayTypePage, serverAnswer(cardTypes()));
        form->field(Form::TimeField)->setText(QStringLiteral("2026-12-20 15:00"));
        form->field(Form::PlaceField)->setText(QStringLiteral("西湖边"));
        form->clickButtonMethod(Form::CardTypeButton);
        QTRY_VERIFY(UiProbe::actionSheet());
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("麻将")));
        QCOMPARE(form->field(Form::CardTypeField)->text(), QStringLiteral("麻将"));
        // Publishes by calling the form's handler directly instead of tapping the button.
        form->releaseResMethod();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请选择玩法"));
    }

    // Each row gives the sheet, the entry to tap and the code expected in the body. The code is
    // the entry's position in the sheet: "仅限女", third under the target button, sends "2".
    void sheets_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("男女不限") << int(Form::TargetButton) << QStringLiteral("选择邀约对象") << QStringLiteral("男女不限") << QStringLiteral("gender") << QStringLiteral("0");
        QTest::newRow("仅限男") << int(Form::TargetButton) << QStringLiteral("选择邀约对象") << QStringLiteral("仅限男") << QStringLiteral("gender") << QStringLiteral("1");
        QTest::newRow("仅限女") << int(Form::TargetButton) << QStringLiteral("选择邀约对象") << QStringLiteral("仅限女") << QStringLiteral("gender") << QStringLiteral("2");
        QTest::newRow("限好友") << int(Form::TargetButton) << QStringLiteral("选择邀约对象") << QStringLiteral("限好友") << QStringLiteral("gender") << QStringLiteral("3");
        QTest::newRow("AA制") << int(Form::PayerButton) << QStringLiteral("选择消费类型") << QStringLiteral("AA制") << QStringLiteral("paymentType") << QStringLiteral("0");
        QTest::newRow("我请客") << int(Form::PayerButton) << QStringLiteral("选择消费类型") << QStringLiteral("我请客") << QStringLiteral("paymentType") << QStringLiteral("1");
        QTest::newRow("你请客") << int(Form::PayerButton) << QStringLiteral("选择消费类型") << QStringLiteral("你请客") << QStringLiteral("paymentType") << QStringLiteral("2");
    }

    // A sheet fills the field two below its tag and its position is the code sent.
    void sheets()
    {
        QFETCH(int, button);
        QFETCH(QString, title);
        QFETCH(QString, entry);
        QFETCH(QString, key);
        QFETCH(QString, code);
        fill();
        form->clickButtonMethod(button);
        ActionSheet *sheet = UiProbe::actionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), title);
        // The sheet's tag is one above its button's, and the field it fills is one below the
        // button's, two below the sheet's own tag.
        QCOMPARE(sheet->tag(), button + 1);
        QCOMPARE(sheet->buttonTitles().last(), QStringLiteral("取消"));
        QVERIFY(UiProbe::tapSheetButton(entry));
        QCOMPARE(form->field(button - 1)->text(), entry);
        // "取消" changes nothing.
        form->clickButtonMethod(button);
        // Cancelling a reopened sheet must leave the earlier choice in the field.
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        QCOMPARE(form->field(button - 1)->text(), entry);
        env->server().reply(kPublish, serverAnswer(QString()));
        form->releaseResMethod();
        QTRY_COMPARE(env->server().requests(kPublish).size(), 1);
        QCOMPARE(sent().value(key), QVariant(code));
    }

    // Asked on the first tap with nothing sent, the view waiting meanwhile; reused once it
    // holds entries; an empty list shows nothing and is asked again.
    void cardTypesFetchedOnce()
    {
        // First round: the server answers with an empty list.
        env->server().reply(kPlayTypePage, serverAnswer(QVariantList()));
        form->clickButtonMethod(Form::CardTypeButton);
        // The waiting hint must be present straight after the tap, before the answer arrives.
        QVERIFY(!UiProbe::waitingHints(form->view()).isEmpty());
        QTRY_COMPARE(env->server().requests(kPlayTypePage).size(), 1);
        QTRY_VERIFY(UiProbe::waitingHints(form->view()).isEmpty());
        // The card-type request is sent without a body.
        QVERIFY(!env->server().lastRequest(kPlayTypePage).hasV);
        // With no entries there is nothing to pick, so no sheet opens.
        QVERIFY(!UiProbe::actionSheet());

        // Recorded requests are cleared, so the count checked later covers only this round.
        env->server().clear();
        env->server().reply(kPlayTypePage, serverAnswer(cardTypes()));
        form->clickButtonMethod(Form::CardTypeButton);
        QTRY_VERIFY(UiProbe::actionSheet());
        QCOMPARE(UiProbe::actionSheet()->title(), QStringLiteral("选择牌类"));
        QCOMPARE(UiProbe::actionSheet()->buttonTitles(), (QStringList{QStringLiteral("扑克"), QStringLiteral("麻将"), QStringLiteral("取消")}));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("麻将")));
        // This tap must reuse the list fetched in this round: after the wait, only one request is
        // recorded.
        form->clickButtonMethod(Form::CardTypeButton);
        QVERIFY(UiProbe::actionSheet());
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("扑克")));
        QTest::qWait(50);
        QCOMPARE(env->server().requests(kPlayTypePage).size(), 1);
        // The chosen card type is kept as a map whose name is the entry picked last.
        QCOMPARE(form->playTypeName().value(QStringLiteral("name")), QVariant(QStringLiteral("扑克")));
    }

    // Two failing answers: a refusal carrying code "500" and a message, and a body that is not
    // JSON.
    void cardTypeAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("稍后再试")) << QStringLiteral("prompt")
                                 << QStringLiteral("稍后再试");
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("error") << QString();
    }

    void cardTypeAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, image);
        QFETCH(QString, notice);
        env->server().reply(kPlayTypePage, body);
        form->clickButtonMethod(Form::CardTypeButton);
        // A refusal shows the server's message with the "prompt" image; a non-JSON body shows the
        // "error" image, and its text is not checked.
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        // Either way the waiting hint is gone and no sheet opens.
        QVERIFY(UiProbe::waitingHints(form->view()).isEmpty());
        QVERIFY(!UiProbe::actionSheet());
    }

    // The play needs a card type first; then the picker lists that type's plays.
    void playPicker()
    {
        // Without a card type the play button only shows a toast; the form stays on top.
        form->clickButtonMethod(Form::PlayButton);
        QCOMPARE(UiProbe::toastText(), QStringLiteral("请先选择牌类"));
        QCOMPARE(navigation->topViewController(), form.data());

        env->server().reply(kPlayTypePage, serverAnswer(cardTypes()));
        form->clickButtonMethod(Form::CardTypeButton);
        QTRY_VERIFY(UiProbe::actionSheet());
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("麻将")));
        form->clickButtonMethod(Form::PlayButton);
        auto *picker = qobject_cast<PY_PlaySearchController *>(navigation->topViewController());
        QVERIFY(picker);
        // The card type's integer id 42 reaches the play picker as the string "42".
        QCOMPARE(picker->playTypeId(), QStringLiteral("42"));
    }

    // The panel starts at the app's time, confirms "yyyy-MM-dd HH:mm" and reopens where it
    // was left; "取消" leaves the field.
    void timePanel()
    {
        // The tap builds the time panel and shows it in the shared popup.
        UiProbe::tap(form->button(Form::TimeButton));
        QVERIFY(form->timePanel());
        QVERIFY(Popupwindow::shareInstance()->isShown());
        // The picker must start within one minute (60000 ms) of the environment clock's time.
        QVERIFY(qAbs(form->datePicker()->dateTime().toMSecsSinceEpoch() - env->clock().now()) < 60000);
        const QDateTime chosen(QDate(2026, 12, 20), QTime(15, 5));
        QVERIFY(DateTaps::pickDate(form->datePicker(), chosen.date()));
        QVERIFY(DateTaps::pickTime(form->datePicker(), chosen.time()));
        UiProbe::tapButtonIn(form->timePanel(), QStringLiteral("确认"));
        QVERIFY(!Popupwindow::shareInstance()->isShown());
        // Confirming closes the popup and writes the pick as "yyyy-MM-dd HH:mm"; the picked 15:05
        // reads "15:05" in the field.
        QCOMPARE(form->field(Form::TimeField)->text(), QStringLiteral("2026-12-20 15:05"));

        form->clickButtonMethod(Form::TimeButton);
        QCOMPARE(form->datePicker()->dateTime(), chosen);
        // Moves one day ahead, then cancels.
        QVERIFY(DateTaps::tapDay(form->datePicker(), chosen.date().addDays(1)));
        UiProbe::tapButtonIn(form->timePanel(), QStringLiteral("取消"));
        QCOMPARE(form->field(Form::TimeField)->text(), QStringLiteral("2026-12-20 15:05"));
        form->clickButtonMethod(Form::TimeButton);
        // Cancel leaves the field as it was, yet the reopened panel shows the day after the
        // confirmed pick, so the panel keeps its unconfirmed state.
        QCOMPARE(form->datePicker()->dateTime(), chosen.addDays(1));
    }

    // Each row gives a hall (or none), the text appended to the place afterwards and the address
    // and coordinates expected in the body.
    void hallChoice_data()
    {
        QTest::addColumn<QVariantMap>("hall");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("xpoint");
        QTest::addColumn<QString>("ypoint");
        // The y coordinate is a double here, and the body must carry it as the string "30.25961";
        // the x string keeps its trailing zeros.
        const QVariantMap hall{{QStringLiteral("address"), QStringLiteral("杭州市西湖区北山街 88 号")},
                               {QStringLiteral("name"), QStringLiteral("西湖牌友会馆")},
                               {QStringLiteral("xpoint"), QStringLiteral("120.14812000")},
                               {QStringLiteral("ypoint"), 30.25961}};
        // A chosen hall fills the place with its address followed by its name; edited text is
        // appended after both.
        QTest::newRow("hall") << hall << QString() << QStringLiteral("杭州市西湖区北山街 88 号西湖牌友会馆") << QStringLiteral("120.14812000")
                              << QStringLiteral("30.25961");
        QTest::newRow("hall, text edited") << hall << QStringLiteral("二楼包间") << QStringLiteral("杭州市西湖区北山街 88 号西湖牌友会馆二楼包间")
                                           << QStringLiteral("120.14812000") << QStringLiteral("30.25961");
        // A typed place alone sends no coordinates, so both come through as empty strings.
        QTest::newRow("typed place") << QVariantMap() << QStringLiteral("老地方") << QStringLiteral("老地方") << QString() << QString();
    }

    void hallChoice()
    {
        QFETCH(QVariantMap, hall);
        QFETCH(QString, edit);
        QFETCH(QString, address);
        QFETCH(QString, xpoint);
        QFETCH(QString, ypoint);
        fill();
        // The place is cleared first, so its value comes only from the hall and the edit.
        form->field(Form::PlaceField)->clear();
        if (!hall.isEmpty())
            form->callBackPGDic(hall);
        // The cursor goes to the end without selecting, so the insert below appends to the hall's
        // text.
        form->field(Form::PlaceField)->end(false);
        form->field(Form::PlaceField)->insert(edit);
        env->server().reply(kPublish, serverAnswer(QString()));
        form->releaseResMethod();
        QTRY_COMPARE(env->server().requests(kPublish).size(), 1);
        QCOMPARE(sent().value(QStringLiteral("address")), QVariant(address));
        QCOMPARE(sent().value(QStringLiteral("xpoint")), QVariant(xpoint));
        QCOMPARE(sent().value(QStringLiteral("ypoint")), QVariant(ypoint));
    }

    void hallPickerMode()
    {
        // The hall button must open the hall list in picking mode (selectPG is 1) with the form as
        // its delegate, so a chosen hall returns to this form.
        UiProbe::tap(form->selectPGButton());
        auto *halls = qobject_cast<Home_PGListController *>(navigation->topViewController());
        QVERIFY(halls);
        QCOMPARE(halls->selectPG(), 1);
        QCOMPARE(halls->pgListDelegate(), static_cast<Home_PGListControllerDelegate *>(form.data()));
    }

    // Rows vary the number of chosen friends and the server's answer; "taken" says whether the
    // answer counts as a success.
    void publish_data()
    {
        QTest::addColumn<int>("friends");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("taken");
        QTest::newRow("three friends") << 3 << serverAnswer(QString()) << true;
        QTest::newRow("no friends") << 0 << serverAnswer(QString()) << true;
        QTest::newRow("refused") << 3 << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("发布过于频繁")) << false;
        QTest::newRow("not JSON") << 3 << QByteArray("<html>") << false;
    }

    // What is sent, once however often "发布" is tapped while it is out; after success each
    // chosen friend receives the message and the form closes, after a failure nobody does.
    void publish()
    {
        QFETCH(int, friends);
        QFETCH(QByteArray, body);
        QFETCH(bool, taken);
        fill();
        QVariantList chosen;
        for (int i = 0; i < friends; ++i)
            chosen.append(QVariantMap{{QStringLiteral("username"), kFriends.at(i)}, {QStringLiteral("nickname"), QStringLiteral("牌友")}});
        // Passes the chosen list straight to the chooser's callback; the label keeps its prompt
        // afterwards.
        form->callBackCardFriendsSelect(chosen);
        QCOMPARE(form->friendsLabel()->text(), QStringLiteral("请选择牌友"));
        // The two trailing numbers are passed on to the fake server unchanged.
        env->server().reply(kPublish, body, 200, 200);
        UiProbe::tap(form->publishButton());
        // The second tap must not send again: exactly one request is expected.
        UiProbe::tap(form->publishButton());
        QTRY_COMPARE(env->server().requests(kPublish).size(), 1);
        // The whole body is compared. With no friends, "friendIds" is the empty string, and the
        // coordinates are empty because the place was typed.
        QCOMPARE(sent(), (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                                      {QStringLiteral("inviteTime"), QStringLiteral("2026-12-20 15:00")},
                                      {QStringLiteral("memNumber"), QStringLiteral("3")},
                                      {QStringLiteral("address"), QStringLiteral("西湖边")},
                                      {QStringLiteral("gender"), QStringLiteral("0")},
                                      {QStringLiteral("paymentType"), QStringLiteral("0")},
                                      {QStringLiteral("desc"), QStringLiteral("带茶")},
                                      {QStringLiteral("friendIds"), kFriends.mid(0, friends).join(u',')},
                                      {QStringLiteral("playTypeId"), QStringLiteral("p11")},
                                      {QStringLiteral("xpoint"), QString()},
                                      {QStringLiteral("ypoint"), QString()}}));
        QTRY_VERIFY(UiProbe::noticeShown());
        if (taken) {
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("发布成功"));
            QTRY_VERIFY(navigation->topViewController() != form.data());
        }
        settleForm();
        // Every friend is checked, chosen or not, so a message to someone not chosen also fails
        // the test.
        for (int i = 0; i < kFriends.size(); ++i) {
            RemotePeer peer = server->peer(kFriends.at(i));
            if (taken && i < friends) {
                QTRY_COMPARE(peer.receivedMessages().size(), 1);
                // The single message carries the form's fixed friend text and comes from the
                // member's account.
                QCOMPARE(peer.receivedMessages().first().bodies.first().text, Form::kFriendMessage);
                QCOMPARE(peer.receivedMessages().first().from, kMember);
            } else {
                // Unchosen friends, and all friends after a failure, get a short wait in which
                // nothing may arrive.
                QTest::qWait(50);
                QVERIFY(peer.receivedMessages().isEmpty());
            }
        }
        if (!taken) {
            QCOMPARE(navigation->topViewController(), form.data());
            // The form stays as it was and may be sent again.
            env->server().reply(kPublish, serverAnswer(QString()));
            // A second publish after the failure must be recorded as a second request.
            form->releaseResMethod();
            QTRY_COMPARE(env->server().requests(kPublish).size(), 2);
        }
    }

    // Rows give the dialog button to tap and the number of publish requests expected.
    void agreement_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("sent");
        QTest::newRow("同意 publishes") << QStringLiteral("同意") << 1;
        QTest::newRow("不同意 does nothing") << QStringLiteral("不同意") << 0;
    }

    // The agreement step answers the form itself: it publishes on "同意" only.
    void agreement()
    {
        QFETCH(QString, button);
        QFETCH(int, sent);
        fill();
        env->server().reply(kPublish, serverAnswer(QString()));
        // Calls the form's agreement step directly; the dialog is looked up in the key window.
        form->xieyi();
        auto *dialog = Window::keyWindow()->findChild<AgreementView *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("publish-agreement"));
        QVERIFY(UiProbe::tapButtonIn(dialog, button));
        if (sent) {
            QTRY_COMPARE(env->server().requests(kPublish).size(), sent);
        } else {
            // On "不同意", a 200 ms wait must pass without any request being recorded.
            QTest::qWait(200);
            QVERIFY(env->server().requests(kPublish).isEmpty());
        }
    }

    // A second trip to the chooser replaces the selection, also by an empty one.
    void friendsReplaced()
    {
        // Two calls: one friend, then an empty list; the empty one must replace the first, leaving
        // no friends.
        form->callBackCardFriendsSelect({QVariantMap{{QStringLiteral("username"), kFriends.at(0)}}});
        form->callBackCardFriendsSelect({});
        QVERIFY(form->friends().isEmpty());
    }
};

// Creates the application and runs the private slots in declaration order, with init() and
// cleanup() around each test function and each data row.
QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
