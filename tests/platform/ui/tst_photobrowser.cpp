/*
 * Tests PhotoBrowser against PhotoForm, a screen that is also the browser's delegate and serves
 * three solid 40 x 30 photos: red and green with captions and blue without. Each test pushes the
 * form onto a fresh environment's stack, and open() then pushes a browser with delete and
 * swipe-to-dismiss turned on. The browser asks the delegate for the count and for each photo. On
 * delete, the delegate drops the photo and then reloads the browser, or closes it once none are
 * left. Checks go through named tool buttons, the bar title in the form n / count, and the colour
 * of the photo view's top-left pixel.
 */
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {
QImage filled(const QColor &colour)
{
    // A solid colour, so any pixel, such as the one shownColour reads, identifies the photo.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A form with photos that the browser shows and deletes, as the report forms use it.
class PhotoForm : public ViewController, public PhotoBrowserDelegate {
public:
    QList<BrowserPhoto> photos{BrowserPhoto::fromImage(filled(Qt::red), QStringLiteral("红")),
                               BrowserPhoto::fromImage(filled(Qt::green), QStringLiteral("绿")),
                               BrowserPhoto::fromImage(filled(Qt::blue))};
    QList<int> actions;

    int numberOfPhotosInPhotoBrowser(PhotoBrowser *) override { return int(photos.size()); }
    // Out-of-range indices give nullopt instead of indexing past the list.
    std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *, int index) override
    {
        if (index < 0 || index >= photos.size())
            return std::nullopt;
        return photos[index];
    }
    // Closing on the last delete is what brings the form back to the top in
    // deleteReportsThePageShown; otherwise the reload makes the browser read the new count.
    void photoBrowserDidDeletePhotoAtIndex(PhotoBrowser *browser, int index) override
    {
        photos.removeAt(index);
        if (photos.isEmpty())
            browser->close();
        else
            browser->reloadData();
    }
    // Records each index the action button reported, in order.
    void photoBrowserActionButtonPressedForPhotoAtIndex(PhotoBrowser *, int index) override { actions.append(index); }
};

QToolButton *button(PhotoBrowser *browser, const char *name)
{
    // Finds a control by object name anywhere below the browser's view; null when there is none.
    return browser->view()->findChild<QToolButton *>(QLatin1String(name));
}

// Only visible buttons match, so hidden buttons with the same text are skipped.
QToolButton *shownToolButton(QWidget *root, const QString &text)
{
    for (QToolButton *button : root->findChildren<QToolButton *>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

QRgb shownColour(PhotoBrowser *browser)
{
    // Reads pixel 0,0 of the shown pixmap, which gives a solid photo's colour; for example, the
    // red photo reads qRgb(255, 0, 0).
    return browser->photoView()->pixmap().toImage().pixel(0, 0);
}
} // namespace

class TestPhotoBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    PhotoForm *form = nullptr;

    // The browser reads its photos from form and is pushed above it on the environment's stack.
    PhotoBrowser *open()
    {
        auto *browser = new PhotoBrowser;
        browser->setDelegate(form);
        browser->setDisplayDeleteButton(true);
        browser->setEnableSwipeToDismiss(true);
        env->navigation()->pushViewController(browser, false);
        return browser;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        form = new PhotoForm;
        env->navigation()->pushViewController(form, false);
    }

    void cleanup() { env.reset(); }

    void pagesWithCaptionsAndArrows()
    {
        PhotoBrowser *browser = open();
        QCOMPARE(browser->numberOfPhotos(), 3);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("1 / 3"));
        QCOMPARE(browser->caption(), QStringLiteral("红"));
        QCOMPARE(shownColour(browser), qRgb(255, 0, 0));
        // On the first page there is no previous photo, so that arrow is disabled; on the last
        // page the next arrow is.
        QVERIFY(!button(browser, "previousPhoto")->isEnabled());

        UiProbe::tap(button(browser, "nextPhoto"));
        QCOMPARE(browser->currentIndex(), 1);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("2 / 3"));
        QCOMPARE(browser->caption(), QStringLiteral("绿"));

        UiProbe::tap(button(browser, "nextPhoto"));
        // The blue photo was built without a caption, so caption() is empty.
        QCOMPARE(browser->caption(), QString());
        QVERIFY(!button(browser, "nextPhoto")->isEnabled());
        QCOMPARE(shownColour(browser), qRgb(0, 0, 255));
        // The action button is hidden because open() does not turn it on.
        QVERIFY(!button(browser, "photoAction")->isVisible());
    }

    // The arrows read as the bar's own pictures, some 14 px tall, where text glyphs drew a few
    // pixels; so does the bar's back arrow above them.
    void arrowsAtTheBarsSize()
    {
        PhotoBrowser *browser = open();
        QWidget *back = env->navigation()->navigationBar()->findChild<QToolButton *>(QStringLiteral("backButton"));
        for (QWidget *arrow : {static_cast<QWidget *>(button(browser, "previousPhoto")),
                               static_cast<QWidget *>(button(browser, "nextPhoto")), back}) {
            QVERIFY(arrow);
            QTRY_VERIFY(arrow->isVisible());
            const QRect ink = InkProbe::inkBounds(arrow);
            // Both arrows and the bar's back arrow must draw ink at least 12 px tall and 6 px
            // wide.
            QVERIFY2(ink.height() >= 12 && ink.width() >= 6,
                     qPrintable(QStringLiteral("%1: %2 x %3").arg(arrow->objectName()).arg(ink.width()).arg(ink.height())));
        }
        // On the first photo there is none before: that arrow is dimmed, the next one bright.
        const auto brightest = [](QWidget *widget) {
            // Takes the highest grey level over every pixel of the widget's grab: the disabled
            // arrow must stay below 128 and the enabled one must rise above 200.
            const QImage drawn = widget->grab().toImage();
            int most = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x)
                    most = std::max(most, qGray(drawn.pixel(x, y)));
            }
            return most;
        };
        QVERIFY(!button(browser, "previousPhoto")->isEnabled());
        QVERIFY(brightest(button(browser, "previousPhoto")) < 128);
        QVERIFY(brightest(button(browser, "nextPhoto")) > 200);
    }

    void swipesTurnPagesAndDismiss()
    {
        PhotoBrowser *browser = open();
        // The photo view's centre in window coordinates, where each drag starts.
        const QPoint centre = browser->photoView()->mapTo(&env->window(), browser->photoView()->rect().center());
        // A 120 px drag to the left turns to the next page, and the same drag to the right turns
        // back.
        UiProbe::drag(centre, centre - QPoint(120, 0));
        QCOMPARE(browser->currentIndex(), 1);
        UiProbe::drag(centre, centre + QPoint(120, 0));
        QCOMPARE(browser->currentIndex(), 0);
        // A 300 px downward drag dismisses the browser, since swipe-to-dismiss is on, leaving the
        // form on top.
        UiProbe::drag(centre - QPoint(0, 150), centre + QPoint(0, 150));
        QCOMPARE(env->navigation()->topViewController(), form);
    }

    void deleteReportsThePageShown()
    {
        PhotoBrowser *browser = open();
        // Deleting the last of three pages leaves two, so the index drops from 2 to 1.
        browser->setCurrentPhotoIndex(2);
        UiProbe::tap(button(browser, "deletePhoto"));
        QCOMPARE(form->photos.size(), 2);
        // The page stays within what is left.
        QCOMPARE(browser->currentIndex(), 1);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("2 / 2"));
        // After blue and then red are removed, green is the only photo left.
        browser->setCurrentPhotoIndex(0);
        UiProbe::tap(button(browser, "deletePhoto"));
        QCOMPARE(form->photos.size(), 1);
        QCOMPARE(shownColour(browser), qRgb(0, 255, 0));
        // The last delete empties the list, so the delegate closes the browser.
        UiProbe::tap(button(browser, "deletePhoto"));
        QVERIFY(form->photos.isEmpty());
        QCOMPARE(env->navigation()->topViewController(), form);
    }

    void actionButtonAndAnEmptyBrowser()
    {
        form->photos.clear();
        PhotoBrowser *browser = open();
        browser->setDisplayActionButton(true);
        QCOMPARE(browser->numberOfPhotos(), 0);
        // With no photos the view shows no pixmap and the action button is disabled; after a
        // reload with one photo, a tap reports index 0.
        QVERIFY(browser->photoView()->pixmap().isNull());
        QVERIFY(!button(browser, "photoAction")->isEnabled());
        form->photos.append(BrowserPhoto::fromImage(filled(Qt::red)));
        browser->reloadData();
        UiProbe::tap(button(browser, "photoAction"));
        QCOMPARE(form->actions, QList<int>{0});
    }

    void aTapHidesTheControls()
    {
        PhotoBrowser *browser = open();
        QVERIFY(browser->controlsVisible());
        // A tap on the photo hides the controls, delete button included, and a second tap shows
        // them again.
        UiProbe::tap(browser->photoView());
        QVERIFY(!browser->controlsVisible());
        QVERIFY(!button(browser, "deletePhoto")->isVisible());
        UiProbe::tap(browser->photoView());
        QVERIFY(browser->controlsVisible());
    }

    // The grid: offered, not the first view; a thumbnail shows its photo.
    void gridOfThumbnails()
    {
        // Built without open(), so delete and swipe-to-dismiss stay off.
        auto *browser = new PhotoBrowser;
        browser->setDelegate(form);
        browser->setEnableGrid(true);
        env->navigation()->pushViewController(browser, false);
        QVERIFY(!browser->isShowingGrid());
        QVERIFY(browser->photoView()->isVisible());

        UiProbe::tap(button(browser, "photoGrid"));
        QVERIFY(browser->isShowingGrid());
        QVERIFY(!browser->photoView()->isVisible());
        QVERIFY(!button(browser, "nextPhoto")->isVisible());
        QList<QLabel *> thumbnails;
        // Thumbnails are the labels that carry a photoIndex property, one per photo.
        for (QLabel *label : browser->view()->findChildren<QLabel *>())
            if (label->property("photoIndex").isValid())
                thumbnails.append(label);
        QCOMPARE(thumbnails.size(), 3);
        QCOMPARE(thumbnails.at(2)->pixmap().toImage().pixel(0, 0), qRgb(0, 0, 255));

        // Tapping a thumbnail leaves the grid and opens that photo's page.
        UiProbe::tap(thumbnails.at(2));
        QVERIFY(!browser->isShowingGrid());
        QCOMPARE(browser->currentIndex(), 2);
        QCOMPARE(shownColour(browser), qRgb(0, 0, 255));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("3 / 3"));
    }

    void gridFirstWhenAsked()
    {
        auto *browser = new PhotoBrowser;
        browser->setDelegate(form);
        browser->setEnableGrid(true);
        browser->setStartOnGrid(true);
        env->navigation()->pushViewController(browser, false);
        QVERIFY(browser->isShowingGrid());
        UiProbe::tap(button(browser, "photoGrid"));
        QVERIFY(!browser->isShowingGrid());
        // Leaving a grid that was shown first opens page 0.
        QCOMPARE(browser->currentIndex(), 0);
    }

    void fillOnlyNearTheScreensShape_data()
    {
        QTest::addColumn<bool>("pageShaped");
        QTest::newRow("a photo of the page's shape fills it") << true;
        QTest::newRow("a landscape photo shows whole") << false;
    }

    // Zoomed to fill, a photo of nearly the page's shape covers it (a sliver is cut); any other
    // shows whole. A double click shows the whole photo and goes back.
    void fillOnlyNearTheScreensShape()
    {
        QFETCH(bool, pageShaped);
        PhotoBrowser *browser = open();
        browser->setZoomPhotosToFill(true);
        // Runs pending layouts so the photo view has its final size before it is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize page = browser->photoView()->size();
        // The page-shaped photo is 20 px wider than the view, close to its shape; for example, a
        // 320 x 400 view gets a 340 x 400 photo. The other photo is a fixed 400 x 300.
        QImage photo(pageShaped ? QSize(page.width() + 20, page.height()) : QSize(400, 300), QImage::Format_RGB32);
        photo.fill(Qt::red);
        form->photos = {BrowserPhoto::fromImage(photo)};
        browser->reloadData();
        const auto topMiddle = [browser] {
            const QImage shown = browser->photoView()->grab().toImage();
            // Samples the middle of the second row: red when the photo covers the top, black where
            // a whole-photo view leaves a band.
            return shown.pixelColor(shown.width() / 2, 1);
        };
        QCOMPARE(topMiddle(), pageShaped ? QColor(Qt::red) : QColor(Qt::black));

        // The first double click shows the whole photo, so the top is black in both rows; the
        // second goes back to the fill state.
        QTest::mouseDClick(browser->photoView(), Qt::LeftButton);
        QCOMPARE(topMiddle(), QColor(Qt::black));
        QTest::mouseDClick(browser->photoView(), Qt::LeftButton);
        QCOMPARE(topMiddle(), pageShaped ? QColor(Qt::red) : QColor(Qt::black));
    }

    // Presented first in its own stack, the browser has "完成" on its bar and Esc closes it.
    void presentedItClosesByDoneAndEscape()
    {
        // The Done button and then Escape, each on a fresh browser presented in its own stack.
        for (const bool escape : {false, true}) {
            auto *browser = new PhotoBrowser;
            browser->setDelegate(form);
            auto *stack = new NavigationController(browser);
            form->presentViewController(stack, true);
            if (escape) {
                env->window().activateWindow();
                // The window must be active to receive the key press.
                QVERIFY(QTest::qWaitForWindowActive(&env->window()));
                QTest::keyClick(&env->window(), Qt::Key_Escape);
            } else {
                QToolButton *done = shownToolButton(&env->window(), QStringLiteral("完成"));
                QVERIFY(done);
                UiProbe::tap(done);
            }
            // Either way, nothing stays presented over the form.
            QVERIFY(!env->navigation()->presentedViewController());
        }
        // Pushed on a stack it has a way back: no "完成".
        open();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("1 / 3"));
        QVERIFY(!shownToolButton(&env->window(), QStringLiteral("完成")));
    }

    void presentedInANavigationStackItDismisses()
    {
        auto *browser = new PhotoBrowser;
        browser->setDelegate(form);
        auto *stack = new NavigationController(browser);
        form->presentViewController(stack, true);
        // What form presented is the stack, not the browser, so close on the browser must dismiss
        // that stack.
        QVERIFY(stack->presentingViewController());
        browser->close();
        QVERIFY(!env->navigation()->presentedViewController());
    }
};

QTEST_MAIN(TestPhotoBrowser)
#include "tst_photobrowser.moc"
