/*
 * Drives the report form inside a test environment whose clock moves only through env->clock(),
 * and whose fake server answers each request with a reply queued beforehand under that request's
 * path. Each test builds a fresh environment and form through open. It then feeds photos straight
 * into the form's picker callback and waits with QTRY for their uploads. The kept photos are read
 * back through uploadImages and matched to their source by the colour at each image's centre.
 * cleanup drops the environment after every test, so no form, window or queued reply carries over
 * into the next one.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "core/ImagePicker.h"
#include "home/ReportController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// Server paths the tests queue replies for and read recorded requests from: the report submission
// and each photo upload.
const QString kOpinion = QStringLiteral("shop/opinion/memberOpinion.ajax");
const QString kUpload = QStringLiteral("file/uploadImgFile.ajax");

// Body of an upload the server accepted: success "1" plus the stored path, which the form keeps as
// that photo's url (checked in addButtonOpensThePicker).
QByteArray stored(const QString &url)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), QStringLiteral("1")}, {QStringLiteral("url"), url}})
        .toJson(QJsonDocument::Compact);
}

// Photos told apart by their colour, which survives the crop to 300 × 300.
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};

// A 600 × 400 picture of one flat colour, index 0 to 6 of kColours; because the fill is flat, any
// crop of it still has that colour at its centre.
ImagePickerItem photo(int colour)
{
    QImage image(QSize(600, 400), QImage::Format_RGB32);
    image.fill(kColours.at(colour));
    ImagePickerItem item;
    item.originalImage = image;
    return item;
}

// Index in kColours of the centre pixel's colour, or -1 when that colour is not one of them.
int colourOf(const QImage &image)
{
    return int(kColours.indexOf(QColor(image.pixel(image.width() / 2, image.height() / 2))));
}

// Stored path the fake server hands back for colour n, e.g. 2 gives upload/r2.png, so a url names
// the photo it was stored for.
QString pathOf(int colour)
{
    return QStringLiteral("upload/r%1.png").arg(colour);
}

// Colour of the image carried in an upload's first part, or -1 for a request with no parts; this
// lets a test pair each kept url with the request that sent it.
int colourOfUpload(const RecordedRequest &request)
{
    return request.parts.isEmpty() ? -1 : colourOf(QImage::fromData(request.parts.first().data));
}
} // namespace

// The report form on the manual clock: reasons, description, the photos and their uploads,
// what is sent, and the way back.
class TestReport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    // Guarded, so it reads null once the form has been destroyed instead of dangling.
    QPointer<ReportController> form;

    // Builds a fresh environment and window, signs in as member 7 (the memberId every submission
    // carries), and pushes a new form with the given flag and reported id. A null id leaves
    // setOpMemeberId uncalled, which is the case withoutReportedThing covers. A failing QVERIFY
    // here returns only from open, not from the calling test.
    void open(int flag = 1, const QString &id = QStringLiteral("i1"))
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("邀请详情"));
        form = new ReportController;
        form->setFlag(flag);
        if (!id.isNull())
            form->setOpMemeberId(id);
        // Pushed without animation, so the form is on top at once.
        navigation->pushViewController(form, false);
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    // Colours of the held photos in the order uploadImages keeps them; a photo whose centre
    // matches no colour shows as -1.
    QList<int> colours() const
    {
        QList<int> shown;
        for (const ReportController::UploadedPhoto &photo : form->uploadImages())
            shown.append(colourOf(photo.image));
        return shown;
    }

    // Focuses the text view and lets the focus be handled before inserting, the order a tap
    // followed by typing would take, then ends editing on the form.
    void write(const QString &text)
    {
        form->textView()->setFocus();
        QCoreApplication::processEvents();
        form->textView()->insertPlainText(text);
        form->endEditing();
    }

    // The strip's three slots as the window shows them, left to right (those of `only`, when
    // given): each shown, inside the strip, with four equal gaps around them, the strip 10 in
    // from the window's right edge. Fails the test otherwise.
    QList<QPushButton *> placedSlots(QList<QPushButton *> only = {})
    {
        // Flushes pending layout requests, so the geometry read below reflects the latest change
        // to the strip.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Filled and empty slots together, sorted by x so that index 0 is the leftmost whatever
        // its kind.
        QList<QPushButton *> shown = form->photoButtons() + form->addButtons();
        std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        // Wrapped in a lambda because QCOMPARE and QVERIFY return on failure: a failed check
        // leaves the lambda, and placedSlots still returns its list. Callers must check
        // QTest::currentTestFailed themselves.
        [&] {
            QCOMPARE(shown.size(), 3);
            const int strip = form->photoView()->width();
            // The strip's right edge, mapped into window coordinates, must sit 10 in from the
            // window's right edge.
            QCOMPARE(form->photoView()->mapTo(&env->window(), QPoint(strip, 0)).x(), env->window().width() - 10);
            // Four gaps: before the first slot, between each pair, and after the last.
            // geometry().right() is x + width − 1, hence the −1 in each.
            const QList<int> gaps{shown[0]->x(), shown[1]->x() - shown[0]->geometry().right() - 1,
                                  shown[2]->x() - shown[1]->geometry().right() - 1, strip - shown[2]->geometry().right() - 1};
            for (int gap : gaps)
                QVERIFY2(qAbs(gap - (strip - 3 * ReportController::kSlotSide) / 4) <= 1, qPrintable(QString::number(gap)));
            for (QPushButton *each : shown) {
                QVERIFY(each->isVisible());
                QCOMPARE(each->size(), QSize(ReportController::kSlotSide, ReportController::kSlotSide));
                // Each slot must also be reachable by a tap where it is drawn: tapFault has to
                // report nothing.
                QCOMPARE(UiProbe::tapFault(each), QString());
            }
        }();
        // Drops the slots not in only while keeping left-to-right order, so
        // placedSlots(addButtons) equals the full list whenever every slot is empty.
        if (!only.isEmpty())
            shown.removeIf([&only](QPushButton *slot) { return !only.contains(slot); });
        return shown;
    }

    // Body of the most recent submission the fake server recorded, as a map from field to value.
    QVariantMap submitted()
    {
        return env->server().lastRequest(kOpinion).v.toMap();
    }

private Q_SLOTS:
    // Runs after every test function and data row, so each test starts from open with nothing left
    // over.
    void cleanup()
    {
        env.reset();
    }

    // currentPage holds the checked reason's text, which a submission sends as mContent (see
    // imgs).
    void startsEmpty()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("举报"));
        QVERIFY(form->reasonButton(0)->isChecked());
        QCOMPARE(form->currentPage(), form->reasonButton(0)->text());
        QVERIFY(form->textView()->isShowingPlaceholder());
        QCOMPARE(form->textView()->placeholder(), QStringLiteral("请输入描述（选填）"));
        QCOMPARE(form->addButtons().size(), 3);
        QVERIFY(form->photoButtons().isEmpty());

        // Exactly one reason at a time.
        UiProbe::tap(form->reasonButton(2));
        QVERIFY(form->reasonButton(2)->isChecked());
        QVERIFY(!form->reasonButton(0)->isChecked());
        QCOMPARE(form->currentPage(), form->reasonButton(2)->text());
        // Tapping the checked reason again leaves it checked, so the reasons never end up with
        // none chosen.
        UiProbe::tap(form->reasonButton(2));
        QVERIFY(form->reasonButton(2)->isChecked());
    }

    void addButtonOpensThePicker_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("third") << 2;
    }

    // Each of the three empty slots is drawn inside the strip, with equal gaps around them,
    // and opens the picker where it is drawn.
    void addButtonOpensThePicker()
    {
        QFETCH(int, slot);
        open();
        const QList<QPushButton *> empty = placedSlots();
        // Stops the test here if the strip is misplaced, since placedSlots cannot stop it itself.
        QVERIFY(!QTest::currentTestFailed());
        // While every slot is empty, filtering to addButtons changes nothing, so all three slots
        // shown are add buttons.
        QCOMPARE(empty, placedSlots(form->addButtons()));
        QList<QRect> places;
        for (QPushButton *each : empty)
            places.append(each->geometry());
        UiProbe::tap(empty.at(slot));
        // Tapping an empty slot presents the picker over the navigation, limited to three images
        // and no other media.
        auto *picker = qobject_cast<ImagePicker *>(navigation->presentedViewController());
        QVERIFY(picker);
        QCOMPARE(picker->maximumCount(), 3);
        QCOMPARE(picker->mediaTypes(), ImagePicker::MediaTypes(ImagePicker::Images));
        // Queued before picking, because the upload starts as soon as the picker hands the image
        // over.
        env->server().reply(kUpload, stored(pathOf(4)));
        picker->pickImages({photo(4).originalImage});
        // The photo appears in uploadImages only once its upload has been answered.
        QTRY_COMPARE(colours(), QList<int>{4});
        QCOMPARE(UiProbe::toastText(), QStringLiteral("选择了1张图片"));
        QCOMPARE(form->photoButtons().size(), 1);
        QCOMPARE(form->addButtons().size(), 2);
        // The 600 × 400 original is kept as a 300 × 300 image whose centre colour still tells
        // which photo it is.
        QCOMPARE(form->uploadImages().first().image.size(), QSize(300, 300));
        QCOMPARE(form->uploadImages().first().url, pathOf(4));
        // The strip is laid out again as it was: the photo in the first slot, the two empty
        // ones after it, in the same places.
        const QList<QPushButton *> after = placedSlots();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(after.first(), form->photoButtons().first());
        // Each of the three positions must match, to the pixel, where the empty slots were drawn
        // before the pick.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(after.at(i)->geometry(), places.at(i));
        // The remaining empty slot, now second from the left, still opens the picker.
        UiProbe::tap(after.at(1));
        QVERIFY(qobject_cast<ImagePicker *>(navigation->presentedViewController()));
    }

    // Rows give the photos held, the photos picked, and the sorted colours left afterwards. With
    // three slots, any excess drops the oldest held photos first. For example, 2+2 brings four
    // photos for three slots, so colour 0 goes and 1, 3, 4 remain.
    void roomMaking_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QList<int>>("kept");
        // Held photos are colours 0.., picked ones 3..; the oldest make room.
        QTest::newRow("0+1") << 0 << 1 << QList<int>{3};
        QTest::newRow("0+2") << 0 << 2 << QList<int>{3, 4};
        QTest::newRow("0+3") << 0 << 3 << QList<int>{3, 4, 5};
        QTest::newRow("1+1") << 1 << 1 << QList<int>{0, 3};
        QTest::newRow("1+2") << 1 << 2 << QList<int>{0, 3, 4};
        QTest::newRow("1+3") << 1 << 3 << QList<int>{3, 4, 5};
        QTest::newRow("2+1") << 2 << 1 << QList<int>{0, 1, 3};
        QTest::newRow("2+2") << 2 << 2 << QList<int>{1, 3, 4};
        QTest::newRow("2+3") << 2 << 3 << QList<int>{3, 4, 5};
        QTest::newRow("3+1") << 3 << 1 << QList<int>{1, 2, 3};
        QTest::newRow("3+2") << 3 << 2 << QList<int>{2, 3, 4};
        QTest::newRow("3+3") << 3 << 3 << QList<int>{3, 4, 5};
    }

    void roomMaking()
    {
        QFETCH(int, held);
        QFETCH(int, picked);
        QFETCH(QList<int>, kept);
        open();
        // Held photos picked one at a time, so that they stand oldest first: uploads picked
        // together stand in the order their answers came.
        for (int c = 0; c < held; ++c) {
            // One reply is queued for each upload, just before its pick.
            env->server().reply(kUpload, stored(pathOf(c)));
            form->imagePickerDidFinishPicking(nullptr, {photo(c)});
            QTRY_COMPARE(form->uploadImages().size(), c + 1);
            // Waits until nothing is under way as well, so the next pick starts with no upload
            // out.
            QTRY_COMPARE(form->uploadsUnderWay(), 0);
        }
        // Starts the server afresh before the new pick's replies are queued.
        env->server().clear();
        QList<ImagePickerItem> items;
        for (int c = 3; c < 3 + picked; ++c) {
            items.append(photo(c));
            env->server().reply(kUpload, stored(pathOf(c)));
        }
        form->imagePickerDidFinishPicking(nullptr, items);
        QTRY_COMPARE(form->uploadsUnderWay(), 0);
        // The new photos' order is that of their answers: compared as a set.
        QList<int> got = colours();
        std::sort(got.begin(), got.end());
        // Compared as a set, so only which photos survive is checked here, not their order.
        QCOMPARE(got, kept);
        QCOMPARE(form->photoButtons().size(), kept.size());
        // Filled slots match the kept photos, and add buttons fill the rest of the three.
        QCOMPARE(form->addButtons().size(), 3 - kept.size());
    }

    // Two uploads answered in reverse order are kept in the order they succeeded, each with
    // its own path.
    void uploadsAnsweredOutOfOrder()
    {
        open();
        // The first reply comes with status 200 after 600 ms; the second comes at once, so the
        // second upload finishes first.
        env->server().reply(kUpload, stored(QStringLiteral("upload/slow.png")), 200, 600);
        env->server().reply(kUpload, stored(QStringLiteral("upload/fast.png")));
        form->imagePickerDidFinishPicking(nullptr, {photo(0), photo(1)});
        QTRY_COMPARE(env->server().requests(kUpload).size(), 2);
        QTRY_COMPARE(form->uploadImages().size(), 2);
        const QList<RecordedRequest> uploads = env->server().requests(kUpload);
        // uploads.at(1) is the second request sent. Its image is the one stored at the fast path,
        // so the first kept photo is the one whose upload finished first.
        QCOMPARE(form->uploadImages().at(0).url, QStringLiteral("upload/fast.png"));
        QCOMPARE(colourOf(form->uploadImages().at(0).image), colourOfUpload(uploads.at(1)));
        QCOMPARE(form->uploadImages().at(1).url, QStringLiteral("upload/slow.png"));
        QCOMPARE(colourOf(form->uploadImages().at(1).image), colourOfUpload(uploads.at(0)));
    }

    // A pick while uploads are out counts them: the form never holds more than three, and
    // "imgs" is what the strip shows.
    void pickDuringUploads()
    {
        open();
        for (int c : {0, 1})
            env->server().reply(kUpload, stored(pathOf(c)));
        form->imagePickerDidFinishPicking(nullptr, {photo(0), photo(1)});
        QTRY_COMPARE(form->uploadImages().size(), 2);
        env->server().clear();
        for (int c : {2, 3})
            env->server().reply(kUpload, stored(pathOf(c)), 200, 500);
        form->imagePickerDidFinishPicking(nullptr, {photo(2), photo(3)});
        QCOMPARE(form->uploadsUnderWay(), 2);
        for (int c : {4, 5})
            env->server().reply(kUpload, stored(pathOf(c)), 200, 500);
        // Two photos held and two under way: this pick of two brings the total past three.
        form->imagePickerDidFinishPicking(nullptr, {photo(4), photo(5)});
        QTRY_COMPARE_WITH_TIMEOUT(env->server().requests(kUpload).size(), 4, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(form->uploadsUnderWay(), 0, 5000);
        // Waits past the 500 ms answer delay, so any late answer has landed before the counts are
        // checked.
        QTest::qWait(700);
        QCOMPARE(form->uploadImages().size(), 3);
        QCOMPARE(form->photoButtons().size(), 3);
        write(QStringLiteral("违规"));
        env->server().reply(kOpinion, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(form->submitBtn());
        QTRY_COMPARE(env->server().requests(kOpinion).size(), 1);
        QStringList urls;
        for (const ReportController::UploadedPhoto &each : form->uploadImages())
            urls.append(each.url);
        // imgs is the held photos' urls joined by commas, in the order uploadImages keeps them.
        QCOMPARE(submitted().value(QStringLiteral("imgs")).toString(), urls.join(u','));
        QCOMPARE(urls.size(), 3);
    }

    // A pick holding a movie or an item without an image is refused. The test makes two such
    // picks, each mixing valid photos with one bad item, and no upload request is recorded for
    // either.
    void pickChecksEveryItem()
    {
        open();
        ImagePickerItem movie;
        movie.kind = ImagePickerItem::Kind::Movie;
        // A default item, with no original image set.
        ImagePickerItem unreadable;
        form->imagePickerDidFinishPicking(nullptr, {photo(0), movie});
        // The count is read its 2 s, then the refusal.
        QCOMPARE(UiProbe::toastText(), QStringLiteral("选择了2张图片"));
        QVERIFY(!UiProbe::noticeShown());
        env->clock().advance(2000);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("图片选择错误"));
        form->imagePickerDidFinishPicking(nullptr, {photo(0), photo(1), unreadable});
        // A short real wait lets any upload request that was queued reach the fake server before
        // the check.
        QTest::qWait(100);
        QVERIFY(env->server().requests(kUpload).isEmpty());
        QCOMPARE(form->uploadsUnderWay(), 0);
    }

    // Four ways an upload can fail: a body with success "0", a body that is not JSON, status 500,
    // and success without a url. Each must leave no photo.
    void uploadFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << QByteArray("{\"success\":\"0\",\"url\":\"\"}") << 200;
        QTest::newRow("not JSON") << QByteArray("<html>") << 200;
        QTest::newRow("server error") << QByteArray() << 500;
        QTest::newRow("stored without a path") << QByteArray("{\"success\":\"1\"}") << 200;
    }

    void uploadFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        open();
        env->server().reply(kUpload, body, status);
        form->imagePickerDidFinishPicking(nullptr, {photo(0)});
        // Told once the count's toast has been read.
        env->clock().advance(2000);
        // QTRY, because the failure notice waits on the upload's answer as well as on the clock.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("图片上传失败"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        QCOMPARE(form->uploadImages().size(), 0);
        // A failed upload frees its slot: all three are add buttons again.
        QCOMPARE(form->addButtons().size(), 3);
    }

    // imgs is empty with no photos; otherwise it is the paths joined by commas without spaces,
    // e.g. two photos give upload/r0.png,upload/r1.png.
    void imgs_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("imgs");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << pathOf(0);
        QTest::newRow("two") << 2 << pathOf(0) + QLatin1Char(',') + pathOf(1);
        QTest::newRow("three") << 3 << pathOf(0) + QLatin1Char(',') + pathOf(1) + QLatin1Char(',') + pathOf(2);
    }

    // What goes out: the reason, the text as typed, "imgs" for 0 to 3 photos, and the
    // reported thing.
    void imgs()
    {
        QFETCH(int, photos);
        QFETCH(QString, imgs);
        // Flag 2 and a reported id, both expected back as strings in the body.
        open(2, QStringLiteral("13800000001"));
        // One at a time, so the paths come back in a known order.
        for (int c = 0; c < photos; ++c) {
            env->server().clear();
            env->server().reply(kUpload, stored(pathOf(c)));
            form->imagePickerDidFinishPicking(nullptr, {photo(c)});
            QTRY_COMPARE(form->uploadImages().size(), c + 1);
        }
        UiProbe::tap(form->reasonButton(1));
        // Two spaces count as a description and go out untrimmed.
        write(QStringLiteral("  "));
        env->server().reply(kOpinion, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(form->submitBtn());
        QTRY_COMPARE(env->server().requests(kOpinion).size(), 1);
        // The whole body must match exactly: memberId is the member signed in by open, mContent
        // the second reason's text, and opMemberId the id given to the form.
        QCOMPARE(submitted(), (QVariantMap{{QStringLiteral("content"), QStringLiteral("  ")},
                                           {QStringLiteral("memberId"), QStringLiteral("7")},
                                           {QStringLiteral("flag"), QStringLiteral("2")},
                                           {QStringLiteral("mContent"), form->reasonButton(1)->text()},
                                           {QStringLiteral("imgs"), imgs},
                                           {QStringLiteral("opMemberId"), QStringLiteral("13800000001")}}));
    }

    // Without a reported id, the field is left out of the body entirely; flag still goes out as
    // the string "1".
    void withoutReportedThing()
    {
        open(1, QString());
        write(QStringLiteral("x"));
        env->server().reply(kOpinion, serverAnswer(QString(), QStringLiteral("200")));
        UiProbe::tap(form->submitBtn());
        QTRY_COMPARE(env->server().requests(kOpinion).size(), 1);
        QVERIFY(!submitted().contains(QStringLiteral("opMemberId")));
        QCOMPARE(submitted().value(QStringLiteral("flag")), QVariant(QStringLiteral("1")));
    }

    // The placeholder is no description, also after the member emptied the view.
    void descriptionRequired()
    {
        open();
        // Submitting while only the placeholder shows brings up a prompt notice.
        UiProbe::tap(form->submitBtn());
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请输入意见反馈"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        write(QStringLiteral("abc"));
        form->textView()->setFocus();
        QCoreApplication::processEvents();
        // Emptied while focused, after text had been written, so what is tested is the placeholder
        // coming back.
        form->textView()->clear();
        UiProbe::tap(form->submitBtn());
        QVERIFY(form->textView()->isShowingPlaceholder());
        QTest::qWait(100);
        QVERIFY(env->server().requests(kOpinion).isEmpty());
    }

    // Code 200 is taken with a success notice; code 400 shows the server's own message; a body
    // that is not JSON gets only the error image. Only a report that is taken closes the form.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("closes");
        QTest::newRow("taken") << serverAnswer(QString(), QStringLiteral("200")) << QStringLiteral("提交成功,等待处理!") << QStringLiteral("success") << true;
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("400"), QStringLiteral("已举报过")) << QStringLiteral("已举报过") << QStringLiteral("error")
                                 << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << QString() << QStringLiteral("error") << false;
    }

    // One request while one is out; the form closes 1.5 s after it is taken.
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        QFETCH(bool, closes);
        open();
        write(QStringLiteral("不实信息"));
        // The answer is delayed 200 ms, so the second tap lands while the first request is still
        // out.
        env->server().reply(kOpinion, body, 200, 200);
        UiProbe::tap(form->submitBtn());
        UiProbe::tap(form->submitBtn());
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(env->server().requests(kOpinion).size(), 1);
        QCOMPARE(navigation->topViewController(), form.data());
        // One millisecond short of kReturnDelayMs the form is still on top. The last millisecond,
        // with events processed, pops it only if the report was taken.
        env->clock().advance(ReportController::kReturnDelayMs - 1);
        QCOMPARE(navigation->topViewController(), form.data());
        env->clock().advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(navigation->topViewController() != form.data(), closes);
        if (!closes) {
            // A failed report may be sent again.
            env->server().reply(kOpinion, serverAnswer(QString(), QStringLiteral("200")));
            UiProbe::tap(form->submitBtn());
            QTRY_COMPARE(env->server().requests(kOpinion).size(), 2);
        }
    }

    // The browser opens on the first photo; deleting drops the photo from the report, and the
    // last one closes the browser.
    void browserDeletes()
    {
        open();
        for (int c = 0; c < 2; ++c) {
            env->server().clear();
            env->server().reply(kUpload, stored(pathOf(c)));
            form->imagePickerDidFinishPicking(nullptr, {photo(c)});
            QTRY_COMPARE(form->uploadImages().size(), c + 1);
        }
        UiProbe::tap(form->photoButtons().at(1));
        PhotoBrowser *browser = form->photoBrowser();
        QVERIFY(browser);
        QCOMPARE(navigation->topViewController(), browser);
        QCOMPARE(browser->currentIndex(), 0);
        QCOMPARE(form->numberOfPhotosInPhotoBrowser(browser), 2);
        // Past the last photo the data source gives nothing: index 2 of two.
        QVERIFY(!form->photoBrowserPhotoAtIndex(browser, 2));
        // Deleting index 0 drops colour 0, the oldest photo, from the form, while the browser
        // stays open on the one left.
        form->photoBrowserDidDeletePhotoAtIndex(browser, 0);
        QCOMPARE(colours(), QList<int>{1});
        QCOMPARE(navigation->topViewController(), browser);
        form->photoBrowserDidDeletePhotoAtIndex(browser, 0);
        // The browser may close through queued events, hence processing them and the QTRY below.
        QCoreApplication::processEvents();
        QTRY_COMPARE(navigation->topViewController(), form.data());
        QCOMPARE(form->addButtons().size(), 3);
        QVERIFY(form->photoButtons().isEmpty());
    }
};

// Expands to main(), which creates the application object and runs the private slots as test
// functions.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
