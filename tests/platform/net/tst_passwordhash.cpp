#include "platform/net/PasswordHash.h"

#include <QtTest>

// The derivation is standard PBKDF2-HMAC-SHA256: records stored by any earlier build keep
// matching, and the embedded service's accounts keep their passwords.
class tst_PasswordHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void derive_data();
    void derive();
    void storedRecords_data();
    void storedRecords();
};

void tst_PasswordHash::derive_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("expected");
    // Published test vectors of PBKDF2-HMAC-SHA256.
    QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1
                             << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2
                              << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096
                                 << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    QTest::newRow("longer than one block")
        << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
        << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
    QTest::newRow("zero bytes inside") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                       << QByteArray("89b69d0516f829893c696226650a8687");
    // Longer than SHA-256's block: HMAC hashes the key first (as OpenSSL's own PBKDF2 derives it).
    QTest::newRow("a password longer than a block")
        << QByteArray("牌友").repeated(20) << QByteArray("salt") << 2
        << QByteArray("fd04ceb2736d5fc485dccb5c3decde73591503b5d3f8bf7249e17acbf1504d21");
    QTest::newRow("no rounds") << QByteArray("password") << QByteArray("salt") << 0 << QByteArray();
}

void tst_PasswordHash::derive()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, expected);
    const QByteArray key = PasswordHash::derive(QString::fromUtf8(password), salt, iterations, int(expected.size() / 2));
    QCOMPARE(key.toHex(), expected);
}

void tst_PasswordHash::storedRecords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("its password") << QStringLiteral("牌友123456") << true;
    QTest::newRow("another") << QStringLiteral("牌友123457") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_PasswordHash::storedRecords()
{
    QFETCH(QString, password);
    QFETCH(bool, matches);
    // As an earlier build stored "牌友123456".
    const QString stored = QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgcICQoLDA0ODw==$IL/8qJV0Ups+GSuxEjGz0h5TcVqFoG1wGL0z+K/dPoU=");
    QCOMPARE(PasswordHash::matches(stored, password), matches);
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"
