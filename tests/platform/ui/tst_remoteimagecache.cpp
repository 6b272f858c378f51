/*
 * Tests the shared RemoteImageCache against the test server of a TestEnvironment that init builds
 * and cleanup drops, so each test registers its own replies. Each test sets a reply for a path,
 * hands a QLabel to setImageWithURL with a gray placeholder, and reads the label's top-left pixel
 * through shown() to learn which image it holds. The server's request counts, memoryImage,
 * isFetching and diskPath then show where a picture came from and what was kept.
 */
#include "platform/net/HttpClient.h"
#include "platform/ui/RemoteImageCache.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Encodes a solid image of `colour` as PNG bytes in memory, used as a reply body; the 8x6 default
// is the size placeholderThenPicture expects the label to show.
QByteArray png(const QColor &colour, const QSize &size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 4x4 gray pixmap, unlike every served picture in colour, so a gray top-left pixel means the
// placeholder is still shown.
QPixmap placeholder()
{
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::gray);
    return pixmap;
}

// The colour the view shows in its top-left corner.
QColor shown(const QLabel &view)
{
    return view.pixmap().toImage().pixelColor(0, 0);
}
} // namespace

// Pictures from URLs for image views: the placeholder at once, the picture once it is in, each
// URL fetched once, and nothing left to reach a view that is gone.
class TestRemoteImageCache : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Depends on env, so it is usable only between init and cleanup.
    QUrl url(const QString &path) const { return QUrl(env->server().baseUrl() + path); }

private Q_SLOTS:
    // A fresh environment per test keeps one test's replies and recorded requests out of the next.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void placeholderThenPicture()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::red), 200, 0, "image/png");
        QLabel view;
        // The placeholder is expected before this call returns, which is why the next check does
        // not wait.
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QCOMPARE(shown(view), QColor(Qt::gray));
        // QTRY_COMPARE runs the event loop until the fetched picture is set, up to its default
        // timeout.
        QTRY_COMPARE(shown(view), QColor(Qt::red));
        // 8x6 is png()'s default size: a label that does not scale its contents gets the picture
        // as read.
        QCOMPARE(view.pixmap().size(), QSize(8, 6));
        QCOMPARE(RemoteImageCache::imageURL(&view), url(QStringLiteral("upload/a.png")));
    }

    void oneFetchServesEveryView()
    {
        // Both views are set up while this reply, with 200 here rather than 0, is still
        // outstanding, so the second must join the first's fetch.
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::blue), 200, 200, "image/png");
        QLabel first;
        QLabel second;
        RemoteImageCache::shared()->setImageWithURL(&first, url(QStringLiteral("upload/a.png")), placeholder());
        RemoteImageCache::shared()->setImageWithURL(&second, url(QStringLiteral("upload/a.png")), placeholder());
        // Waiting on the second view is enough: the first is then expected to show the picture
        // already, with no wait of its own.
        QTRY_COMPARE(shown(second), QColor(Qt::blue));
        QCOMPARE(shown(first), QColor(Qt::blue));

        // From memory, at once.
        QLabel third;
        RemoteImageCache::shared()->setImageWithURL(&third, url(QStringLiteral("upload/a.png")), placeholder());
        QCOMPARE(shown(third), QColor(Qt::blue));
        // One server request covers all three views.
        QCOMPARE(env->server().requests(QStringLiteral("upload/a.png")).size(), 1);
    }

    void diskCacheOutlivesMemory()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::green), 200, 0, "image/png");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QTRY_COMPARE(shown(view), QColor(Qt::green));
        // The disk file may land after the view is updated, so it gets a wait of its own.
        QTRY_VERIFY(QFile::exists(RemoteImageCache::diskPath(url(QStringLiteral("upload/a.png")))));

        // With memory emptied, the lookup goes to disk and is not immediate: the placeholder shows
        // first, and the server is still asked only once.
        RemoteImageCache::shared()->clearMemory();
        QLabel again;
        RemoteImageCache::shared()->setImageWithURL(&again, url(QStringLiteral("upload/a.png")), placeholder());
        QCOMPARE(shown(again), QColor(Qt::gray));
        QTRY_COMPARE(shown(again), QColor(Qt::green));
        QCOMPARE(env->server().requests(QStringLiteral("upload/a.png")).size(), 1);
    }

    void failuresKeepThePlaceholder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << QByteArray("{\"code\":\"404\"}") << 404;
        QTest::newRow("not a picture") << QByteArray("<html>oops</html>") << 200;
    }

    void failuresKeepThePlaceholder()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Both rows are served as text/html; the second has status 200, so a success status alone
        // must not get the body shown or stored.
        env->server().reply(QStringLiteral("upload/a.png"), body, status, 0, "text/html");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        // Checked before any event runs, so the fetch must be registered within setImageWithURL
        // itself.
        QVERIFY(RemoteImageCache::shared()->isFetching(url(QStringLiteral("upload/a.png"))));
        // Once the failed fetch ends, nothing of it is kept: placeholder shown, no memory entry,
        // no disk file.
        QTRY_VERIFY(!RemoteImageCache::shared()->isFetching(url(QStringLiteral("upload/a.png"))));
        QCOMPARE(env->server().requests(QStringLiteral("upload/a.png")).size(), 1);
        QCOMPARE(shown(view), QColor(Qt::gray));
        QVERIFY(RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/a.png"))).isNull());
        QVERIFY(!QFile::exists(RemoteImageCache::diskPath(url(QStringLiteral("upload/a.png")))));

        // A later request tries again.
        env->server().clear();
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::red), 200, 0, "image/png");
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QTRY_COMPARE(shown(view), QColor(Qt::red));
    }

    // A view placed by hand that scales its picture gets it scaled to its size off the UI
    // thread, as it would draw it; any other view gets the picture as read, and scales it itself.
    void scaledForAViewWhoseSizeStays_data()
    {
        QTest::addColumn<bool>("scales");
        QTest::addColumn<bool>("inLayout");
        QTest::addColumn<bool>("resizedMeanwhile");
        QTest::addColumn<QSize>("pixmapSize");

        // Only a scaling label that is neither in a layout nor resized before the reply gets 4x3,
        // the geometry set below; every other row gets the 8x6 picture as read.
        QTest::newRow("placed by hand") << true << false << false << QSize(4, 3);
        QTest::newRow("laid out") << true << true << false << QSize(8, 6);
        QTest::newRow("resized before the picture came") << true << false << true << QSize(8, 6);
        QTest::newRow("not scaling") << false << false << false << QSize(8, 6);
    }

    void scaledForAViewWhoseSizeStays()
    {
        QFETCH(bool, scales);
        QFETCH(bool, inLayout);
        QFETCH(bool, resizedMeanwhile);
        QFETCH(QSize, pixmapSize);

        // A gradient rather than a solid colour, so a smooth-scaled picture can be told from a
        // cropped or resized one by its pixels: pixel (7, 5) is (210, 200, 200).
        QImage picture(8, 6, QImage::Format_RGB32);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 6; ++y)
                picture.setPixelColor(x, y, QColor(x * 30, y * 40, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // 50 here rather than 0: the resized row needs the picture not yet in when view->resize
        // runs.
        env->server().reply(QStringLiteral("upload/a.png"), bytes, 200, 50, "image/png");

        QWidget page;
        auto *view = new QLabel(&page);
        if (inLayout)
            (new QVBoxLayout(&page))->addWidget(view);
        view->setScaledContents(scales);
        view->setGeometry(0, 0, 4, 3);
        RemoteImageCache::shared()->setImageWithURL(view, url(QStringLiteral("upload/a.png")), placeholder());
        if (resizedMeanwhile)
            view->resize(6, 5);
        // Waits for memory, then expects the view already updated: the view gets its picture no
        // later than memory does.
        QTRY_VERIFY(!RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/a.png"))).isNull());

        QCOMPARE(view->pixmap().size(), pixmapSize);
        // The picture itself when 8x6 is expected, otherwise the same smooth, aspect-ignoring
        // scale to 4x3 the cache is expected to use.
        const QImage expected = pixmapSize == picture.size()
            ? picture
            : picture.scaled(pixmapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // QImage equality also compares formats, so the pixmap's image is brought to the picture's
        // RGB32 first.
        QCOMPARE(view->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);
        // Memory keeps the picture as read, for views of any size.
        QCOMPARE(RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/a.png"))).size(), picture.size());
    }

    void emptyURLShowsThePlaceholderOnly()
    {
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, QUrl(), placeholder());
        QCOMPARE(shown(view), QColor(Qt::gray));
        // An empty URL registers no fetch at all.
        QVERIFY(!RemoteImageCache::shared()->isFetching(QUrl()));
    }

    void aViewKeepsTheURLItWasLastGiven()
    {
        // slow.png's reply has 300 against fast.png's 0, making it the later of the two.
        env->server().reply(QStringLiteral("upload/slow.png"), png(Qt::red), 200, 300, "image/png");
        env->server().reply(QStringLiteral("upload/fast.png"), png(Qt::blue), 200, 0, "image/png");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/slow.png")), placeholder());
        // Replaces the view's URL while slow.png is still outstanding.
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/fast.png")), placeholder());
        QTRY_COMPARE(shown(view), QColor(Qt::blue));
        // The slow picture arrives later and goes to memory, not to this view.
        QTRY_VERIFY(!RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/slow.png"))).isNull());
        // Rechecked after slow.png is in memory: its arrival must not overwrite the view.
        QCOMPARE(shown(view), QColor(Qt::blue));
    }

    void aViewGoneBeforeThePictureIsLeftAlone()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::red), 200, 200, "image/png");
        auto *view = new QLabel;
        RemoteImageCache::shared()->setImageWithURL(view, url(QStringLiteral("upload/a.png")), placeholder());
        // Deleted while the fetch is outstanding; the test passes only if delivering the picture
        // does not touch the gone label.
        delete view;
        QTRY_VERIFY(!RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/a.png"))).isNull());
    }

    void diskNamesStayInTheCacheFolder_data()
    {
        QTest::addColumn<QString>("url");
        // The last path segment is "..", a percent-encoded climb out of the folder, or empty.
        QTest::newRow("dot dot") << QStringLiteral("http://h/mirvo/..");
        QTest::newRow("traversal") << QStringLiteral("http://h/mirvo/%2e%2e%2f%2e%2e%2fsecret");
        QTest::newRow("no name") << QStringLiteral("http://h/mirvo/");
    }

    void diskNamesStayInTheCacheFolder()
    {
        QFETCH(QString, url);
        const QString path = RemoteImageCache::diskPath(QUrl(url));
        const QString folder = QFileInfo(path).absolutePath();
        // Canonical paths resolve ".." and links, so the file's folder must be exactly the cache
        // folder under the environment root.
        QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(env->root() + QStringLiteral("/Library/Caches/images")).canonicalFilePath());
        // A fixed length of 40 in every row, so the name is not the URL's last segment, which is
        // empty or ".." in two of them.
        QCOMPARE(QFileInfo(path).fileName().size(), 40);
    }
};

QTEST_MAIN(TestRemoteImageCache)
#include "tst_remoteimagecache.moc"
