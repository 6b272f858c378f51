#include "platform/ui/ImageLibrary.h"

#include <QTest>

// Screens ask for bundled images by name, sometimes with an extension the bundled file does
// not have; every such name still finds its picture.
class TestImageLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void named_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameAs");

        QTest::newRow("bare name of a vector image") << "callBg" << "callBg";
        QTest::newRow("png asked, svg bundled") << "callBg.png" << "callBg";
        QTest::newRow("upper-case extension") << "chatListCellHead.PNG" << "chatListCellHead";
        QTest::newRow("jpg asked, svg bundled") << "chatListCellHead.jpg" << "chatListCellHead";
        QTest::newRow("the exact file") << "tc4_4@2x.jpg" << "tc4_4@2x";
        QTest::newRow("png bundled, asked with it") << "messageSendFail.png" << "messageSendFail";
        QTest::newRow("unknown") << "noSuchImage.png" << "";
        QTest::newRow("empty") << "" << "";
    }

    void named()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameAs);

        const QPixmap found = ImageLibrary::named(name);
        QCOMPARE(found.isNull(), sameAs.isEmpty());
        if (!sameAs.isEmpty()) {
            QCOMPARE(found.toImage(), ImageLibrary::named(sameAs).toImage());
            QVERIFY(!ImageLibrary::named(name, QSize(20, 20)).isNull());
        }
    }
};

QTEST_MAIN(TestImageLibrary)
#include "tst_imagelibrary.moc"
