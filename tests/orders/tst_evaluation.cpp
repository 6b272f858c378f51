/*
 * Drives the order evaluation page on a manual clock and a scripted server, checking the star
 * rating, the text, photo picking and uploading, the comment request, and the return along the
 * navigation stack. Each test calls open(), which builds a fresh environment, stores user id 7,
 * and stacks the list, a detail controller and the page, so a pop by one or by two levels can be
 * told apart; cleanup() drops the environment after every test. Solid-colour photos let the colour
 * at an image's centre identify it after scaling. Upload answers carry a path made from that
 * colour, so the strip, its stored paths and the recorded requests can be checked against what was
 * scripted.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "core/ImagePicker.h"
#include "orders/Order_EvaluationController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
// Endpoint keys used both to script answers and to read back recorded requests: kComment for the
// evaluation itself, kUpload for each photo.
const QString kComment = QStringLiteral("shop/comment/signComment.ajax");
const QString kUpload = QStringLiteral("file/uploadImgFile.ajax");

// A compact JSON upload answer with success "1" and the given url; failedUpload_data varies this
// shape to make an upload fail.
QByteArray stored(const QString &url)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), QStringLiteral("1")}, {QStringLiteral("url"), url}})
        .toJson(QJsonDocument::Compact);
}

// Photos told apart by their colour, which survives the reduction to 200 × 200.
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// A solid image in kColours[colour], 600×400 by default; the kind is left at its default, and
// movie() is the one helper that sets Movie.
ImagePickerItem photo(int colour, const QSize &size = QSize(600, 400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kColours.at(colour));
    ImagePickerItem item;
    item.originalImage = image;
    return item;
}

// A Movie item with a file path but a null originalImage, used to check that a pick containing a
// movie is refused as a whole.
ImagePickerItem movie()
{
    ImagePickerItem item;
    item.kind = ImagePickerItem::Kind::Movie;
    item.filePath = QStringLiteral("/tmp/clip.mov");
    return item;
}

// Reads the centre pixel and looks it up in kColours: a red photo gives 0, and a colour outside
// the list gives -1. The fill is solid, so the centre still holds the colour after scaling.
int colourOf(const QImage &image)
{
    return int(kColours.indexOf(QColor(image.pixel(image.width() / 2, image.height() / 2))));
}

// The path scripted for a colour: colour 2 gives "upload/c2.png".
QString pathOf(int colour)
{
    return QStringLiteral("upload/c%1.png").arg(colour);
}
} // namespace

// The evaluation page on the manual clock: stars, text and photos, the uploads it waits for,
// what it sends, and the way back to the order list.
class TestEvaluation : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // navigation comes from env and is used only while env lives; the QPointers let top() be
    // compared with each controller after pushes and pops.
    NavigationController *navigation = nullptr;
    QPointer<ViewController> list;
    QPointer<ViewController> detail;
    QPointer<Order_EvaluationController> page;

    ViewController *top() const { return navigation->topViewController(); }

    // The stack is list, then detail, then page, so popping the page alone leaves detail on top,
    // while a return past detail reaches list. The stored user id 7 and the three order setters
    // reappear as memberId, type, orderId and mainId in the comment request. The test waits for
    // the window to become active so that taps reach it.
    void open(const QSize &size = Window::defaultSize())
    {
        env = std::make_unique<TestEnvironment>(size);
        AppConfig::saveUserInfo({{QStringLiteral("id"), 7}});
        navigation = env->navigation(QStringLiteral("我的订单"));
        list = navigation->topViewController();
        detail = new ViewController;
        detail->setTitle(QStringLiteral("订单详情"));
        navigation->pushViewController(detail, false);
        page = new Order_EvaluationController;
        page->setOrderType(QStringLiteral("1"));
        page->setOrderId(QStringLiteral("2001"));
        page->setMainId(QStringLiteral("31"));
        navigation->pushViewController(page, false);
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    // The strip's stored paths, as colours: which photo got which answer.
    QStringList expectedPaths() const
    {
        // Maps each shown image, through its centre colour, to the path that pick() scripted for
        // it; this equals uploadImagesURL() only if every answer stayed paired with its own photo.
        QStringList paths;
        for (const QImage &image : page->uploadImages())
            paths.append(pathOf(colourOf(image)));
        return paths;
    }

    // Picks photos of these colours, each upload answered with its own colour's path (the
    // server plays answers in arrival order, so the answers are scripted per arrival).
    void pick(const QList<int> &colours)
    {
        // No answer left standing from an earlier pick.
        env->server().clear();
        const qsizetype before = 0;
        QList<ImagePickerItem> items;
        for (int colour : colours)
            items.append(photo(colour));
        // One answer per photo, queued in pick order.
        for (int colour : colours)
            env->server().reply(kUpload, stored(pathOf(colour)));
        // Calls the picker callback directly with a null picker, skipping the picker UI.
        page->imagePickerDidFinishPicking(nullptr, items);
        // Waits first until every upload has been sent, then until none is still under way, so all
        // answers have been applied before the strip is read.
        QTRY_COMPARE(env->server().requests(kUpload).size(), before + colours.size());
        QTRY_COMPARE(page->uploadsUnderWay(), 0);
        // The count's toast read: what follows is shown at once.
        env->clock().advance(2000);
    }

    // The strip in order as colour indices; after the middle of {0, 1, 2} is deleted this gives
    // {0, 2}.
    QList<int> colours() const
    {
        QList<int> shown;
        for (const QImage &image : page->uploadImages())
            shown.append(colourOf(image));
        return shown;
    }

    // The first tap puts the text view in focus before text is inserted.
    void writeText(const QString &text)
    {
        UiProbe::tap(page->evaluation());
        page->evaluation()->insertPlainText(text);
        // The strip's caption: a tap on the page that is no button.
        UiProbe::tapAt(page->footView()->mapTo(&env->window(), QPoint(5, 5)));
    }

private Q_SLOTS:
    // Runs after every test and every data row, so the next open() builds a new window, server and
    // clock.
    void cleanup() { env.reset(); }

    // The places follow gap = (width − 240) / 4 and x = gap + i × (gap + 80): at 320 the gap is
    // 20, giving 20, 120 and 220; at 375 the gap is 33 after integer division, giving 33, 146 and
    // 259.
    void stripLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("places");
        QTest::newRow("320") << 320 << QList<int>{20, 120, 220};
        QTest::newRow("375") << 375 << QList<int>{33, 146, 259};
    }

    // Three equal gaps around three 80-point places; the badge above a photo's corner.
    void stripLayout()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, places);
        open(QSize(width, 568));
        QCOMPARE(page->view()->width(), width);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单评价"));
        // The scroll view spans the full width and stops 50 points short of the view's height.
        QCOMPARE(page->scrollView()->geometry(), QRect(0, 0, width, page->view()->height() - 50));
        const QList<QPushButton *> adds = page->addButtons();
        QCOMPARE(adds.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(adds.at(i)->geometry(), QRect(places.at(i), 40, 80, 80));

        pick({0});
        QCOMPARE(page->photoViews().size(), 1);
        QCOMPARE(page->photoViews().first()->geometry(), QRect(places.at(0), 40, 80, 80));
        // The 24-point badge is centred on the photo's top-right corner: (place + 80, 40), since
        // 68 + 12 = 80 and 28 + 12 = 40.
        QCOMPARE(page->deleteButtons().first()->geometry(), QRect(places.at(0) + 68, 28, 24, 24));
        // The picked photo takes place 0, and the two remaining add buttons move up to places 1
        // and 2.
        QCOMPARE(page->addButtons().size(), 2);
        QCOMPARE(page->addButtons().first()->x(), places.at(1));
        // The 600×400 original is kept as a 200×200 image for upload.
        QCOMPARE(page->uploadImages().first().size(), QSize(200, 200));
    }

    // The third star then the first: one star lit, and the rating the last tap gave.
    void rating()
    {
        open();
        UiProbe::tap(page->star(2));
        // Tapping star k gives a rating of k + 1, and a lower tap after a higher one lowers the
        // rating again.
        QCOMPARE(page->starCount(), 3);
        UiProbe::tap(page->star(0));
        QCOMPARE(page->starCount(), 1);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(page->star(k)->isChecked(), k == 0);
    }

    void validation_data()
    {
        QTest::addColumn<int>("stars");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        // The rating is checked before the text, so with neither entered only the rating notice
        // shows.
        QTest::newRow("nothing: the rating first") << 0 << QString() << QStringLiteral("请选择评分");
        QTest::newRow("text but no rating") << 0 << QStringLiteral("很好") << QStringLiteral("请选择评分");
        QTest::newRow("rating but no text") << 4 << QString() << QStringLiteral("请填写评价内容");
    }

    void validation()
    {
        QFETCH(int, stars);
        QFETCH(QString, text);
        QFETCH(QString, notice);
        open();
        // Star index is the rating minus one, so a rating of 4 taps star(3).
        if (stars > 0)
            UiProbe::tap(page->star(stars - 1));
        if (!text.isEmpty())
            writeText(text);
        UiProbe::tap(page->submitButton());
        QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        // Leaves the event loop time to send a request, so the empty check below means none was
        // sent.
        QTest::qWait(50);
        QVERIFY(env->server().requests(kComment).isEmpty());
    }

    // Blanks are text; no photo sends "imgs" empty; success returns to the list after 1.8 s.
    void evaluated()
    {
        open();
        env->server().reply(kComment, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(page->star(4));
        // Three blanks count as content and pass validation.
        writeText(QStringLiteral("   "));
        UiProbe::tap(page->submitButton());
        // The second tap comes while the first request is still out; the single recorded request
        // below shows it was ignored.
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("评价成功"));
        const QList<RecordedRequest> sent = env->server().requests(kComment);
        QCOMPARE(sent.size(), 1);
        // num "5" comes from star(4) and memberId "7" from open(); with no photo, imgs is an empty
        // string.
        QCOMPARE(sent.first().v.toMap(), (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                                                      {QStringLiteral("type"), QStringLiteral("1")},
                                                      {QStringLiteral("orderId"), QStringLiteral("2001")},
                                                      {QStringLiteral("mainId"), QStringLiteral("31")},
                                                      {QStringLiteral("num"), QStringLiteral("5")},
                                                      {QStringLiteral("content"), QStringLiteral("   ")},
                                                      {QStringLiteral("imgs"), QString()}}));
        // On the manual clock the return comes at exactly 1800 ms: still the page at 1799, then
        // the list one step later, past detail.
        env->clock().advance(1799);
        QCOMPARE(top(), page.data());
        env->clock().advance(1);
        QCOMPARE(top(), list.data());
    }

    void leftBeforeTheReturn()
    {
        open();
        env->server().reply(kComment, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(page->star(2));
        writeText(QStringLiteral("不错"));
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("评价成功"));
        // Popping by hand before the delayed return; after 5000 ms detail is still on top, so the
        // pending return did not pop it.
        navigation->popViewControllerAnimated(false);
        env->clock().advance(5000);
        QCOMPARE(top(), detail.data());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("notice");
        // A refused answer shows its message beside the "prompt" image; an unreadable body or a
        // 503 shows the "error" image, and its text is not checked.
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("300"), QStringLiteral("已评价过")) << 200 << QStringLiteral("prompt")
                                 << QStringLiteral("已评价过");
        QTest::newRow("unreadable") << QByteArray("<html>") << 200 << QStringLiteral("error") << QString();
        QTest::newRow("transport") << QByteArray() << 503 << QStringLiteral("error") << QString();
    }

    // Nothing pops, no success is shown, and what was entered stays for another try.
    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, image);
        QFETCH(QString, notice);
        open();
        // One answer is scripted; the retry at the end is only counted, and its answer is not
        // checked.
        env->server().reply(kComment, body, status);
        UiProbe::tap(page->star(1));
        writeText(QStringLiteral("一般"));
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        env->clock().advance(5000);
        QCOMPARE(top(), page.data());
        QCOMPARE(page->evaluation()->text(), QStringLiteral("一般"));
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(env->server().requests(kComment).size(), 2);
    }

    void pickMerge_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<ImagePickerItem>>("picked");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QString>("notice");
        // The strip keeps at most three photos and drops the oldest first: {0, 1} plus {2, 3}
        // makes four, so 0 goes, leaving {1, 2, 3}. {0} plus three new photos leaves just those
        // three.
        QTest::newRow("two shown, two picked: the first goes")
            << QList<int>{0, 1} << QList<ImagePickerItem>{photo(2), photo(3)} << QList<int>{1, 2, 3} << QString();
        QTest::newRow("one shown, three picked: all new")
            << QList<int>{0} << QList<ImagePickerItem>{photo(2), photo(3), photo(4)} << QList<int>{2, 3, 4} << QString();
        QTest::newRow("two shown, one picked") << QList<int>{0, 1} << QList<ImagePickerItem>{photo(2)} << QList<int>{0, 1, 2}
                                               << QString();
        // A movie anywhere in the pick, or an item with a null image, refuses the whole pick and
        // leaves the strip as it was.
        QTest::newRow("a movie first") << QList<int>{0} << QList<ImagePickerItem>{movie(), photo(2)} << QList<int>{0}
                                       << QStringLiteral("图片选择错误");
        QTest::newRow("a movie after a photo") << QList<int>{0} << QList<ImagePickerItem>{photo(2), movie()} << QList<int>{0}
                                               << QStringLiteral("图片选择错误");
        QTest::newRow("an unreadable picture") << QList<int>{} << QList<ImagePickerItem>{photo(2), ImagePickerItem{}}
                                               << QList<int>{} << QStringLiteral("图片选择错误");
    }

    // How a pick joins the strip, and the stored paths staying with their photos.
    void pickMerge()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<ImagePickerItem>, picked);
        QFETCH(QList<int>, after);
        QFETCH(QString, notice);
        open();
        if (!before.isEmpty())
            pick(before);
        // After the clear, a refused pick is expected to record no upload, which is checked
        // against uploads below.
        env->server().clear();
        const qsizetype uploads = 0;
        // Answers are scripted only for items with an image, in pick order, each with its own
        // colour's path.
        for (const ImagePickerItem &item : picked) {
            if (!item.originalImage.isNull())
                env->server().reply(kUpload, stored(pathOf(colourOf(item.originalImage))));
        }
        page->imagePickerDidFinishPicking(nullptr, picked);
        // A refused pick shows its notice at once and sends nothing; an accepted one shows a toast
        // counting every picked item, including photos that were later dropped.
        if (!notice.isEmpty()) {
            QCOMPARE(UiProbe::noticeText(), notice);
            QTest::qWait(50);
            QCOMPARE(env->server().requests(kUpload).size(), uploads);
        } else {
            QCOMPARE(UiProbe::toastText(), QStringLiteral("选择了%1张图片").arg(picked.size()));
            QTRY_COMPARE(page->uploadsUnderWay(), 0);
        }
        QCOMPARE(colours(), after);
        QCOMPARE(page->photoViews().size(), after.size());
        // Add buttons fill whatever places the photos leave free out of three.
        QCOMPARE(page->addButtons().size(), 3 - after.size());
        QCOMPARE(page->uploadImagesURL(), expectedPaths());
    }

    // The middle of three goes: 1 and 3 move to places 0 and 1, an add button at place 2,
    // and "imgs" lists their paths in strip order.
    void middleDeleted()
    {
        open();
        pick({0, 1, 2});
        env->server().clear();
        QCOMPARE(page->addButtons().size(), 0);
        UiProbe::tap(page->deleteButtons().at(1));
        QCOMPARE(colours(), (QList<int>{0, 2}));
        const int width = page->view()->width();
        // The same gap formula as stripLayout, taken from the view's actual width, so the check
        // holds for any default window size.
        const int gap = (width - 240) / 4;
        QCOMPARE(page->photoViews().at(1)->x(), gap + (gap + 80));
        QCOMPARE(page->addButtons().size(), 1);
        QCOMPARE(page->addButtons().first()->x(), gap + 2 * (gap + 80));

        env->server().reply(kComment, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(page->star(3));
        writeText(QStringLiteral("好"));
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(env->server().requests(kComment).size(), 1);
        // imgs lists the remaining paths comma-joined in strip order, without the deleted photo's
        // path.
        QCOMPARE(env->server().lastRequest(kComment).v.toMap().value(QStringLiteral("imgs")).toString(),
                 pathOf(0) + u',' + pathOf(2));
    }

    // Answers arriving out of order each land on their own photo.
    void outOfOrderUploads()
    {
        open();
        // The first request to arrive answers last.
        env->server().reply(kUpload, stored(QStringLiteral("upload/first.png")), 200, 400);
        env->server().reply(kUpload, stored(QStringLiteral("upload/second.png")), 200, 0);
        env->server().reply(kUpload, stored(QStringLiteral("upload/third.png")), 200, 100);
        page->imagePickerDidFinishPicking(nullptr, {photo(0), photo(1), photo(2)});
        QTRY_COMPARE(page->uploadsUnderWay(), 0);
        const QList<RecordedRequest> uploads = env->server().requests(kUpload);
        QCOMPARE(uploads.size(), 3);
        const QStringList answered{QStringLiteral("upload/first.png"), QStringLiteral("upload/second.png"),
                                   QStringLiteral("upload/third.png")};
        // Each answer is placed by the strip index of the photo sent in that request, found
        // through the colour of the decoded image, so the check does not assume that uploads
        // arrive in pick order.
        QStringList expected(3);
        for (int arrival = 0; arrival < 3; ++arrival) {
            QCOMPARE(uploads.at(arrival).parts.size(), 1);
            const RecordedRequest::Part &part = uploads.at(arrival).parts.first();
            // Each upload is a single part named "file" with file name "file.jpg" and type
            // "image/jpeg"; its body is decoded as PNG and must be 200×200.
            QCOMPARE((QStringList{part.name, part.fileName, part.contentType}),
                     (QStringList{QStringLiteral("file"), QStringLiteral("file.jpg"), QStringLiteral("image/jpeg")}));
            const QImage sent = QImage::fromData(part.data, "PNG");
            QCOMPARE(sent.size(), QSize(200, 200));
            expected[colours().indexOf(colourOf(sent))] = answered.at(arrival);
        }
        QCOMPARE(page->uploadImagesURL(), expected);
    }

    // A submit tapped while photos upload goes out once they are stored, with their paths.
    void submitWaitsForUploads()
    {
        open();
        env->server().reply(kComment, serverAnswer(QString(), QStringLiteral("200")));
        // The waiting look stays out of sight beneath the hint of the picked photo until the
        // hint has been read.
        env->server().reply(kUpload, stored(QStringLiteral("upload/late.png")), 200, 300);
        UiProbe::tap(page->star(4));
        writeText(QStringLiteral("很好"));
        page->imagePickerDidFinishPicking(nullptr, {photo(0)});
        UiProbe::tap(page->submitButton());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("选择了1张图片"));
        // While the count's toast shows, the waiting notice stays hidden; after 2000 ms it shows,
        // with no image.
        QVERIFY(!UiProbe::noticeShown());
        env->clock().advance(2000);
        QVERIFY(UiProbe::noticeShown());
        QCOMPARE(UiProbe::noticeImage(), QString());
        // After 100 ms the upload is still pending and no comment has gone out; the comment
        // follows once the answer lands, carrying that path.
        QTest::qWait(100);
        QVERIFY(env->server().requests(kComment).isEmpty());
        QTRY_COMPARE(env->server().requests(kComment).size(), 1);
        QCOMPARE(env->server().lastRequest(kComment).v.toMap().value(QStringLiteral("imgs")).toString(),
                 QStringLiteral("upload/late.png"));
        // The hint has been read: the outcome is told at once.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("评价成功"));
    }

    void failedUpload_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not stored") << QByteArray(R"({"success":"0","url":""})") << 200;
        QTest::newRow("stored without a path") << QByteArray(R"({"success":"1"})") << 200;
        QTest::newRow("unreadable") << QByteArray("<html>") << 200;
        QTest::newRow("transport") << QByteArray() << 500;
    }

    // The photo goes with "图片上传失败"; a submit waiting for it stops and sends nothing.
    void failedUpload()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        open();
        // Photo 0 is stored normally first; the clear then leaves only the failing answer, delayed
        // by 200, for the next pick.
        pick({0});
        env->server().clear();
        env->server().reply(kUpload, body, status, 200);
        UiProbe::tap(page->star(2));
        writeText(QStringLiteral("还行"));
        page->imagePickerDidFinishPicking(nullptr, {photo(1)});
        UiProbe::tap(page->submitButton());
        // Told once the count's toast has been read.
        env->clock().advance(2000);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("图片上传失败"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // The failed photo is removed, while photo 0 and its path stay.
        QCOMPARE(colours(), QList<int>{0});
        QCOMPARE(page->uploadImagesURL(), QStringList{pathOf(0)});
        QTest::qWait(100);
        QVERIFY(env->server().requests(kComment).isEmpty());
        // Submitting again sends the photo that is stored.
        env->server().reply(kComment, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(page->submitButton());
        QTRY_COMPARE(env->server().requests(kComment).size(), 1);
        QCOMPARE(env->server().lastRequest(kComment).v.toMap().value(QStringLiteral("imgs")).toString(), pathOf(0));
    }

    // The add button opens the photo picker for at most three photos and no movies.
    void addButtonOpensThePicker()
    {
        open();
        UiProbe::tap(page->addButtons().first());
        // The add button presents the picker on the navigation controller instead of pushing it.
        auto *picker = qobject_cast<ImagePicker *>(navigation->presentedViewController());
        QVERIFY(picker);
        QCOMPARE(picker->maximumCount(), 3);
        QCOMPARE(picker->mediaTypes(), ImagePicker::MediaTypes(ImagePicker::Images));
        env->server().reply(kUpload, stored(pathOf(5)));
        // The picker's selection reaches the page through its callback, and the upload is
        // asynchronous, hence the waiting checks.
        picker->pickImages({photo(5).originalImage});
        QTRY_COMPARE(colours(), QList<int>{5});
        QTRY_COMPARE(page->uploadImagesURL(), QStringList{pathOf(5)});
    }
};

// QTEST_MAIN supplies main(). The class is declared with Q_OBJECT in this .cpp, so its moc output
// must be included here.
QTEST_MAIN(TestEvaluation)
#include "tst_evaluation.moc"
