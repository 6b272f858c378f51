#include "platform/net/HttpClient.h"
#include "platform/ui/RemoteImageCache.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {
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

    QUrl url(const QString &path) const { return QUrl(env->server().baseUrl() + path); }

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void placeholderThenPicture()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::red), 200, 0, "image/png");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QCOMPARE(shown(view), QColor(Qt::gray));
        QTRY_COMPARE(shown(view), QColor(Qt::red));
        QCOMPARE(view.pixmap().size(), QSize(8, 6));
        QCOMPARE(RemoteImageCache::imageURL(&view), url(QStringLiteral("upload/a.png")));
    }

    void oneFetchServesEveryView()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::blue), 200, 200, "image/png");
        QLabel first;
        QLabel second;
        RemoteImageCache::shared()->setImageWithURL(&first, url(QStringLiteral("upload/a.png")), placeholder());
        RemoteImageCache::shared()->setImageWithURL(&second, url(QStringLiteral("upload/a.png")), placeholder());
        QTRY_COMPARE(shown(second), QColor(Qt::blue));
        QCOMPARE(shown(first), QColor(Qt::blue));

        // From memory, at once.
        QLabel third;
        RemoteImageCache::shared()->setImageWithURL(&third, url(QStringLiteral("upload/a.png")), placeholder());
        QCOMPARE(shown(third), QColor(Qt::blue));
        QCOMPARE(env->server().requests(QStringLiteral("upload/a.png")).size(), 1);
    }

    void diskCacheOutlivesMemory()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::green), 200, 0, "image/png");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QTRY_COMPARE(shown(view), QColor(Qt::green));
        QTRY_VERIFY(QFile::exists(RemoteImageCache::diskPath(url(QStringLiteral("upload/a.png")))));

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
        env->server().reply(QStringLiteral("upload/a.png"), body, status, 0, "text/html");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/a.png")), placeholder());
        QVERIFY(RemoteImageCache::shared()->isFetching(url(QStringLiteral("upload/a.png"))));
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

    void emptyURLShowsThePlaceholderOnly()
    {
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, QUrl(), placeholder());
        QCOMPARE(shown(view), QColor(Qt::gray));
        QVERIFY(!RemoteImageCache::shared()->isFetching(QUrl()));
    }

    void aViewKeepsTheURLItWasLastGiven()
    {
        env->server().reply(QStringLiteral("upload/slow.png"), png(Qt::red), 200, 300, "image/png");
        env->server().reply(QStringLiteral("upload/fast.png"), png(Qt::blue), 200, 0, "image/png");
        QLabel view;
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/slow.png")), placeholder());
        RemoteImageCache::shared()->setImageWithURL(&view, url(QStringLiteral("upload/fast.png")), placeholder());
        QTRY_COMPARE(shown(view), QColor(Qt::blue));
        // The slow picture arrives later and goes to memory, not to this view.
        QTRY_VERIFY(!RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/slow.png"))).isNull());
        QCOMPARE(shown(view), QColor(Qt::blue));
    }

    void aViewGoneBeforeThePictureIsLeftAlone()
    {
        env->server().reply(QStringLiteral("upload/a.png"), png(Qt::red), 200, 200, "image/png");
        auto *view = new QLabel;
        RemoteImageCache::shared()->setImageWithURL(view, url(QStringLiteral("upload/a.png")), placeholder());
        delete view;
        QTRY_VERIFY(!RemoteImageCache::shared()->memoryImage(url(QStringLiteral("upload/a.png"))).isNull());
    }

    void diskNamesStayInTheCacheFolder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("dot dot") << QStringLiteral("http://h/mirvo/..");
        QTest::newRow("traversal") << QStringLiteral("http://h/mirvo/%2e%2e%2f%2e%2e%2fsecret");
        QTest::newRow("no name") << QStringLiteral("http://h/mirvo/");
    }

    void diskNamesStayInTheCacheFolder()
    {
        QFETCH(QString, url);
        const QString path = RemoteImageCache::diskPath(QUrl(url));
        const QString folder = QFileInfo(path).absolutePath();
        QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(env->root() + QStringLiteral("/Library/Caches/images")).canonicalFilePath());
        QCOMPARE(QFileInfo(path).fileName().size(), 40);
    }
};

QTEST_MAIN(TestRemoteImageCache)
#include "tst_remoteimagecache.moc"
