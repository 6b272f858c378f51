/*
 * Tests the add and edit address forms built on AddressFormController. They run on a navigation
 * stack titled 我的收货地址, in a default-size window, against a fake server that records what reaches
 * the address page and the area service. Each test fills fields by their tags, saves through the
 * right bar item, then checks the toast, the recorded body and whether the form was popped. init
 * stores a user record whose id returns as memberId in every body, and waits for the window to be
 * active so focus and drawn ink can be measured. The region picker and the address list run
 * against the same server, with answers queued in the order they are used.
 */
#include "core/AppConfig.h"
#include "orders/AddAddressController.h"
#include "orders/AddrCityController.h"
#include "orders/AddressListController.h"
#include "orders/modifyAddrController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {
// Path for every add, update and list request; sent() filters on it.
const QString kAddressPage = QStringLiteral("shop/member/MemberAddress.html");
// Path of the lookups the region picker makes.
const QString kAreaPath = QStringLiteral("shop/area.ajax");

// Record for the edit form; receiveTel is a number, which the form shows as digits.
const QVariantMap kAddress{{QStringLiteral("id"), 12},
                          {QStringLiteral("receiveName"), QStringLiteral("李四")},
                          {QStringLiteral("receiveTel"), 13955110022LL},
                          {QStringLiteral("qu"), QStringLiteral("安徽省芜湖市镜湖区")},
                          {QStringLiteral("address"), QStringLiteral("中山路 18 号")},
                          {QStringLiteral("sex"), QStringLiteral("女士")}};
} // namespace

// The new-address and edit forms: checks, what they send, the salutation, the region.
class TestAddressForms : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Stack created by init under the title 我的收货地址.
    NavigationController *navigation = nullptr;
    // Either form, held by QPointer so a popped and deleted form reads as null.
    QPointer<AddressFormController> form;

    QList<RecordedRequest> sent() const { return env->server().requests(kAddressPage); }

    // Pushed without animation so the form is on top when the push returns.
    void openNew()
    {
        form = new AddAddressController;
        navigation->pushViewController(form, false);
    }
    void openEdit(const QVariantMap &record)
    {
        auto *edit = new modifyAddrController;
        // The record is handed over before the push.
        edit->setAddrDict(record);
        form = edit;
        navigation->pushViewController(form, false);
    }
    // Focus, clear and insert, as typing would; fill sets the region with setText directly.
    void write(int tag, const QString &text)
    {
        form->field(tag)->setFocus();
        form->field(tag)->clear();
        form->field(tag)->insert(text);
    }
    void fill()
    {
        write(AddressFormController::NameTag, QStringLiteral("王五"));
        // "abc" is accepted and sent as is: the form only checks that the phone is not empty.
        write(AddressFormController::PhoneTag, QStringLiteral("abc"));
        form->field(AddressFormController::RegionTag)->setText(QStringLiteral("广东省广州市天河区"));
        write(AddressFormController::StreetTag, QStringLiteral("天河路 1 号"));
    }
    // Saving is the right bar button, tapped as a user would.
    void save() { UiProbe::tapBarItem(form->navigationItem()->rightBarButtonItem()); }

private Q_SLOTS:
    void init()
    {
        // Default size, so the edge offsets below are measured at the real width.
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // Only an id is stored; it comes back as memberId "7" in what the forms send.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("我的收货地址"));
        env->window().activateWindow();
        // Waits for activation so the focus changes in write and valuesOnTheCaptionLine take
        // effect.
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }
    void cleanup() { env.reset(); }

    void fieldsFitTheWindow_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }

    // Both forms at the window's width: every field ends 10 or 20 in from its right edge, and
    // the region row's button answers at the row's right end.
    void fieldsFitTheWindow()
    {
        QFETCH(bool, edit);
        if (edit)
            openEdit({{QStringLiteral("id"), 3}, {QStringLiteral("receiveName"), QStringLiteral("张三")}});
        else
            openNew();
        // Flushes layout so widths are final before edges are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int right = env->window().width();
        // Right edge of a widget in window coordinates.
        const auto rightEdge = [this](QWidget *widget) { return widget->mapTo(&env->window(), QPoint(widget->width(), 0)).x(); };
        QCOMPARE(rightEdge(form->field(AddressFormController::NameTag)), right - 10);
        QCOMPARE(rightEdge(form->field(AddressFormController::PhoneTag)), right - 10);
        QCOMPARE(rightEdge(form->field(AddressFormController::StreetTag)), right - 20);
        QWidget *region = form->regionButton();
        // A point 5 px in from the button's right end, at mid height, hits the button itself, so
        // nothing covers it.
        QCOMPARE(env->window().childAt(region->mapTo(&env->window(), QPoint(region->width() - 5, region->height() / 2))), region);
        QVERIFY(rightEdge(region) <= right);
        // Its arrow stands at that right end.
        const QRect arrow = InkProbe::inkBounds(region);
        // The arrow's rightmost ink lies within the last 4 pixels of the button; a failure prints
        // that x.
        QVERIFY2(arrow.right() >= rightEdge(region) - 4 && arrow.right() < rightEdge(region), qPrintable(QString::number(arrow.right())));
    }

    // What was written or picked stands on its caption's line, as drawn.
    void valuesOnTheCaptionLine()
    {
        openNew();
        fill();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<std::pair<QString, int>> rows{{QStringLiteral("姓名:"), AddressFormController::NameTag},
                                                  {QStringLiteral("电话:"), AddressFormController::PhoneTag},
                                                  {QStringLiteral("选择地区:"), AddressFormController::RegionTag},
                                                  {QStringLiteral("具体位置:"), AddressFormController::StreetTag}};
        for (const auto &[caption, tag] : rows) {
            QLabel *label = nullptr;
            // The caption is found by its text; the last match wins.
            for (QLabel *each : form->view()->findChildren<QLabel *>())
                if (each->text() == caption)
                    label = each;
            QVERIFY2(label, qPrintable(caption));
            // Clears focus first so the field is measured as drawn when not being edited.
            form->field(tag)->clearFocus();
            QVERIFY2(qAbs(InkProbe::inkCentreY(form->field(tag)) - InkProbe::inkCentreY(label)) <= 1, qPrintable(caption));
        }
    }

    void emptyFieldsInOrder_data()
    {
        QTest::addColumn<QList<int>>("filled");
        QTest::addColumn<QString>("message");
        using T = AddressFormController;
        QTest::newRow("all empty") << QList<int>{} << QStringLiteral("请输入用户名");
        // Fields are checked as name, phone, region, street, and the first empty one sets the
        // toast: a filled street alone still asks for the name.
        QTest::newRow("only the street") << QList<int>{T::StreetTag} << QStringLiteral("请输入用户名");
        QTest::newRow("name") << QList<int>{T::NameTag} << QStringLiteral("请输入电话号码");
        QTest::newRow("name, phone") << QList<int>{T::NameTag, T::PhoneTag} << QStringLiteral("请输入位置");
        QTest::newRow("all but the street") << QList<int>{T::NameTag, T::PhoneTag, T::RegionTag} << QStringLiteral("请输入具体位置");
    }
    void emptyFieldsInOrder()
    {
        QFETCH(QList<int>, filled);
        QFETCH(QString, message);
        openNew();
        for (int tag : filled)
            form->field(tag)->setText(QStringLiteral("x"));
        save();
        QCOMPARE(UiProbe::toastText(), message);
        QTest::qWait(100);
        // After a failed check nothing reaches the server and the form stays on top.
        QCOMPARE(sent().size(), 0);
        QCOMPARE(navigation->topViewController(), form.data());
    }

    void whatTheFormsSend_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QString>("toast");
        // Fields both forms send; the add body adds service "add" and the default 先生, the update
        // body adds "upd", the record's 女士 and its id 12.
        const QVariantMap base{{QStringLiteral("memberId"), QStringLiteral("7")},
                               {QStringLiteral("receiveName"), QStringLiteral("王五")},
                               {QStringLiteral("receiveTel"), QStringLiteral("abc")},
                               {QStringLiteral("qu"), QStringLiteral("广东省广州市天河区")},
                               {QStringLiteral("address"), QStringLiteral("天河路 1 号")}};
        QVariantMap add = base;
        add.insert(QStringLiteral("service"), QStringLiteral("add"));
        add.insert(QStringLiteral("sex"), QStringLiteral("先生"));
        QVariantMap upd = base;
        upd.insert(QStringLiteral("service"), QStringLiteral("upd"));
        upd.insert(QStringLiteral("sex"), QStringLiteral("女士"));
        upd.insert(QStringLiteral("id"), 12);
        QTest::newRow("add") << false << add << QStringLiteral("添加成功");
        QTest::newRow("upd") << true << upd << QStringLiteral("修改成功");
    }
    void whatTheFormsSend()
    {
        QFETCH(bool, edit);
        QFETCH(QVariantMap, expected);
        QFETCH(QString, toast);
        env->server().reply(kAddressPage, serverAnswer(QVariant(), QStringLiteral("200")));
        if (edit)
            openEdit(kAddress);
        else
            openNew();
        QCOMPARE(UiProbe::navigationTitle(), edit ? QStringLiteral("修改收货地址") : QStringLiteral("新建收货地址"));
        fill();
        save();
        // On success the form pops back to the single list controller, and the toast confirms it.
        QTRY_COMPARE(navigation->viewControllers().size(), 1);
        QCOMPARE(UiProbe::toastText(), toast);
        QCOMPARE(sent().size(), 1);
        QVariantMap v = sent().at(0).v.toMap();
        if (edit)
            v.insert(QStringLiteral("id"), v.value(QStringLiteral("id")).toInt());
        QCOMPARE(v, expected);
    }

    // A silent server: the toast says so, the form stays, and 保存 works again.
    void saveAfterNoAnswer_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("add") << false;
        QTest::newRow("upd") << true;
    }

    void saveAfterNoAnswer()
    {
        QFETCH(bool, edit);
        // kNoAnswer leaves the request unanswered, so the form times out.
        env->server().reply(kAddressPage, {}, FakeAppServer::kNoAnswer);
        if (edit)
            openEdit(kAddress);
        else
            openNew();
        fill();
        save();
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("请求超时，请稍后再试"));
        // The form stays pushed after the timeout, and the next save sends a second request.
        QCOMPARE(navigation->viewControllers().size(), 2);
        save();
        QTRY_COMPARE(sent().size(), 2);
    }

    void editFormShowsTheRecord()
    {
        openEdit(kAddress);
        QCOMPARE(form->field(AddressFormController::NameTag)->text(), QStringLiteral("李四"));
        QCOMPARE(form->field(AddressFormController::PhoneTag)->text(), QStringLiteral("13955110022"));
        QCOMPARE(form->field(AddressFormController::RegionTag)->text(), QStringLiteral("安徽省芜湖市镜湖区"));
        QCOMPARE(form->field(AddressFormController::StreetTag)->text(), QStringLiteral("中山路 18 号"));
        QCOMPARE(form->field(AddressFormController::StreetTag)->placeholderText(), QStringLiteral("例:摩天大厦C座11608"));
    }

    void salutation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QVariant>("recordSex");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("sent");
        using T = AddressFormController;
        // A new form starts on 先生; an edit form checks 先生 only when the record holds exactly 先生,
        // and 女士 otherwise, even for a number or no sex.
        QTest::newRow("new, untouched") << false << QVariant() << QList<int>{} << QStringLiteral("先生");
        QTest::newRow("new, 女士") << false << QVariant() << QList<int>{T::MadamTag} << QStringLiteral("女士");
        QTest::newRow("new, 女士 then 先生") << false << QVariant() << QList<int>{T::MadamTag, T::SirTag} << QStringLiteral("先生");
        QTest::newRow("edit 女士") << true << QVariant(QStringLiteral("女士")) << QList<int>{} << QStringLiteral("女士");
        QTest::newRow("edit 先生") << true << QVariant(QStringLiteral("先生")) << QList<int>{} << QStringLiteral("先生");
        // Tapping the checked button again keeps it checked.
        QTest::newRow("edit 先生, tapped twice") << true << QVariant(QStringLiteral("先生")) << QList<int>{T::SirTag, T::SirTag}
                                                 << QStringLiteral("先生");
        QTest::newRow("edit odd") << true << QVariant(QStringLiteral("小姐")) << QList<int>{} << QStringLiteral("女士");
        QTest::newRow("edit number") << true << QVariant(1) << QList<int>{} << QStringLiteral("女士");
        QTest::newRow("edit missing") << true << QVariant() << QList<int>{} << QStringLiteral("女士");
    }
    void salutation()
    {
        QFETCH(bool, edit);
        QFETCH(QVariant, recordSex);
        QFETCH(QList<int>, taps);
        QFETCH(QString, sent);
        env->server().reply(kAddressPage, serverAnswer(QVariant(), QStringLiteral("200")));
        QVariantMap record = kAddress;
        // The record's sex is removed, then set only when the row gives one.
        record.remove(QStringLiteral("sex"));
        if (recordSex.isValid())
            record.insert(QStringLiteral("sex"), recordSex);
        if (edit)
            openEdit(record);
        else
            openNew();
        for (int tag : taps)
            UiProbe::tap(form->sexButton(tag));
        // What shows is what goes.
        QCOMPARE(form->sexButton(AddressFormController::SirTag)->isChecked(), sent == QStringLiteral("先生"));
        QCOMPARE(form->sexButton(AddressFormController::MadamTag)->isChecked(), sent == QStringLiteral("女士"));
        // The caption has a leading space.
        QCOMPARE(form->sexButton(AddressFormController::SirTag)->text(), QStringLiteral(" 先生"));
        fill();
        save();
        // this-> picks the helper sent() over the local QString sent.
        QTRY_COMPARE(this->sent().size(), 1);
        QCOMPARE(this->sent().at(0).v.toMap().value(QStringLiteral("sex")).toString(), sent);
    }

    // The region picker's three names replace what the field held.
    void regionFromThePicker()
    {
        openNew();
        form->field(AddressFormController::RegionTag)->setText(QStringLiteral("手写的地区"));
        // The first lookup answers with one province.
        env->server().reply(kAreaPath, serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("广东省")}}}));
        UiProbe::tap(form->regionButton());
        auto *picker = qobject_cast<AddrCityController *>(navigation->topViewController());
        QVERIFY(picker);
        const QStringList names{QStringLiteral("广东省"), QStringLiteral("广州市"), QStringLiteral("天河区")};
        for (int level = 0; level < 3; ++level) {
            // Each level waits for its single row and for the waiting hint to go before tapping.
            QTRY_COMPARE(picker->model()->rowCount(), 1);
            QTRY_COMPARE(picker->model()->item(0)->text(), names.at(level));
            QTRY_VERIFY(UiProbe::waitingHints(picker->view()).isEmpty());
            // Before each tap the clock moves a second on and recordings are cleared; the next
            // level's row is queued only for the first two taps.
            env->clock().advance(1000);
            env->server().clear();
            if (level < 2)
                env->server().reply(kAreaPath, serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), level + 2}, {QStringLiteral("name"), names.at(level + 1)}}}));
            UiProbe::tapRow(picker->tableView(), 0);
        }
        // After the third tap the picker returns to the form with the three names joined,
        // replacing the hand-written text.
        QCOMPARE(navigation->topViewController(), form.data());
        QCOMPARE(form->field(AddressFormController::RegionTag)->text(), QStringLiteral("广东省广州市天河区"));
    }

    // A second "保存" while the first is out sends nothing; a failed save may be sent again.
    void oneSaveAtATime()
    {
        openNew();
        fill();
        // The first answer refuses with code 500 and 地址太多, queued with 200 and 300 as further
        // arguments; the second accepts.
        env->server().reply(kAddressPage, serverAnswer(QVariant(), QStringLiteral("500"), QStringLiteral("地址太多")), 200, 300);
        env->server().reply(kAddressPage, serverAnswer(QVariant(), QStringLiteral("200")));
        save();
        // Two more saves while the first is out, one through the bar item and one calling
        // baocunClick directly.
        save();
        form->baocunClick();
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("地址太多"));
        // Only one request went out, and the form stayed with its text, so the next save sends and
        // succeeds.
        QCOMPARE(sent().size(), 1);
        QCOMPARE(navigation->topViewController(), form.data());
        QCOMPARE(form->field(AddressFormController::NameTag)->text(), QStringLiteral("王五"));
        save();
        QTRY_COMPARE(navigation->viewControllers().size(), 1);
        QCOMPARE(sent().size(), 2);
    }

    // After a save the list shows the change: it asks again as it reappears.
    void theListReloadsAfterASave()
    {
        auto *list = new AddressListController;
        // Answers the list's lookups with an empty list; two requests are recorded after it is
        // pushed.
        env->server().reply(kAddressPage, serverAnswer(QVariantList{}));
        navigation->pushViewController(list, false);
        QTRY_COMPARE(sent().size(), 2);
        // Row 1 opens a new-address form.
        UiProbe::tapRow(list->tableView(), 1);
        form = qobject_cast<AddAddressController *>(navigation->topViewController());
        QVERIFY(form);
        fill();
        // Clears recordings, then queues the save's acceptance followed by the list's reply with
        // one address.
        env->server().clear();
        env->server().reply(kAddressPage, serverAnswer(QVariant(), QStringLiteral("200")));
        env->server().reply(kAddressPage, serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("receiveName"), QStringLiteral("王五")}}}));
        save();
        QTRY_COMPARE(navigation->topViewController(), list);
        QTRY_COMPARE(list->addressArray().size(), 1);
        // The last request is the list's "get", made as the list reappears after the form pops.
        QCOMPARE(sent().last().v.toMap().value(QStringLiteral("service")).toString(), QStringLiteral("get"));
    }
};

QTEST_MAIN(TestAddressForms)
#include "tst_addressforms.moc"
