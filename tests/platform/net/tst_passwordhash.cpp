/*
 * Checks PasswordHash against fixed PBKDF2-HMAC-SHA256 outputs, against one record in its stored
 * text form, and against the round count that make() writes into new records. derive() is driven
 * by data rows, and the length of each row's expected hex also sets how many bytes are asked for.
 * matches() and make() are checked on one stored record and on fresh records made under different
 * round settings. The last test runs derive() from two threads at once and compares every result
 * with a run on one thread.
 */
#include "platform/foundation/BuildSettings.h"
#include "platform/net/PasswordHash.h"

#include <QtTest>

#include <thread>

// The derivation is standard PBKDF2-HMAC-SHA256: records stored by any earlier build keep
// matching, and the embedded service's accounts keep their passwords.
class tst_PasswordHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void derive_data();
    void derive();
    void storedRecords_data();
    void storedRecords();
    void recordsNameTheirRounds_data();
    void recordsNameTheirRounds();
    void longPasswordsFromTwoThreads();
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
    // 80 hex digits ask for 40 bytes. That is more than the 32 bytes one SHA-256 block gives, so a
    // second block is derived and cut short.
    QTest::newRow("longer than one block")
        << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
        << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
    // The explicit sizes keep the zero bytes inside both arrays, so the key depends on every byte
    // rather than on the part before the first zero. The 32 hex digits ask for 16 bytes.
    QTest::newRow("zero bytes inside") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                       << QByteArray("89b69d0516f829893c696226650a8687");
    // RFC 7914, section 11: two blocks of output.
    QTest::newRow("RFC 7914, 1 round")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    QTest::newRow("RFC 7914, 80000 rounds")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                      "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // Keys of one block and of one byte more (HMAC hashes the longer one first), and the
    // edges (values from Python's hashlib.pbkdf2_hmac and `openssl kdf`).
    QTest::newRow("a key of 64 bytes") << QByteArray(64, 'k') << QByteArray("salt") << 2
                                       << QByteArray("a858736c1761ff7ff75351b00e8314761c199f7cc28eea967495340c34228e87");
    // HMAC-SHA256 works on 64-byte blocks. The 64-byte password above is used as the key directly,
    // while this 65-byte one is hashed to 32 bytes first.
    QTest::newRow("a key of 65 bytes") << QByteArray(65, 'k') << QByteArray("salt") << 2
                                       << QByteArray("ddff3f4befbd87f443c0d32abcea246f26aa533be46caa8829e6dba1e8566728");
    // Each of the two characters takes three bytes in UTF-8, so 20 repeats give a 120-byte
    // password, which is hashed before it serves as the HMAC key.
    QTest::newRow("a password longer than a block")
        << QByteArray("牌友").repeated(20) << QByteArray("salt") << 2
        << QByteArray("fd04ceb2736d5fc485dccb5c3decde73591503b5d3f8bf7249e17acbf1504d21");
    // An empty password, an empty salt, or both must still derive a key of the asked length rather
    // than fail.
    QTest::newRow("an empty password") << QByteArray() << QByteArray("salt") << 2
                                       << QByteArray("62384466264daadc4144018c6bd864648272b34da8980d31521ffcce92ae003b");
    QTest::newRow("an empty salt") << QByteArray("password") << QByteArray() << 2
                                   << QByteArray("8bc2f9167a81cdcfad1235cd9047f1136271c1f978fcfcb35e22dbeafa4634f6");
    QTest::newRow("both empty, 1 round") << QByteArray() << QByteArray() << 1
                                         << QByteArray("f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad");
    // 200 hex digits ask for 100 bytes: four 32-byte blocks, the last one cut to 4 bytes.
    QTest::newRow("100 bytes out")
        << QByteArray("password") << QByteArray("salt") << 3
        << QByteArray("ad35240ac683febfaf3cd49d845473fbbbaa2437f5f82d5a415ae00ac76c6bfccf9a9b8d6d2fe4a1e700c446"
                      "0b040dbed692c1cb85a747f35588c08930fcfc41ac48082086069b111a9c752f1856237f3af8adc86757f26c"
                      "60870d3eb52a7c2060c3749b");
    // The expected value is empty, so the requested length is 0 as well, and the row expects an
    // empty key for zero rounds.
    QTest::newRow("no rounds") << QByteArray("password") << QByteArray("salt") << 0 << QByteArray();
}

void tst_PasswordHash::derive()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, expected);
    // The key length comes from the expected hex at two digits per byte. A 64-digit row asks for
    // 32 bytes, and the 200-digit "100 bytes out" row asks for 100. The password reaches derive()
    // as a QString decoded from UTF-8, so each row's bytes must be valid UTF-8.
    const QByteArray key = PasswordHash::derive(QString::fromUtf8(password), salt, iterations, int(expected.size() / 2));
    QCOMPARE(key.toHex(), expected);
}

void tst_PasswordHash::storedRecords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("its password") << QStringLiteral("牌友123456") << true;
    QTest::newRow("another") << QStringLiteral("牌友123457") << false;
    // The null QString row checks that a missing password is rejected just like a wrong one.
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

void tst_PasswordHash::recordsNameTheirRounds_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("rounds");
    QTest::newRow("the product's") << QString() << int(PasswordHash::DefaultRounds);
    QTest::newRow("set") << QStringLiteral("3") << 3;
    QTest::newRow("not a number") << QStringLiteral("many") << int(PasswordHash::DefaultRounds);
    QTest::newRow("none") << QStringLiteral("0") << int(PasswordHash::DefaultRounds);
}

void tst_PasswordHash::recordsNameTheirRounds()
{
    QFETCH(QString, setting);
    QFETCH(int, rounds);
    // The test run's own setting (few rounds for every record its fixtures make) stands aside.
    const QByteArray variable = "VELMORA_PASSWORDROUNDS";
    // The outer value and whether the variable was set at all are kept apart, because an empty
    // value and an unset variable differ. Only a variable that was set is put back.
    const QByteArray outer = qgetenv(variable.constData());
    const bool outerSet = qEnvironmentVariableIsSet(variable.constData());
    // With the variable unset during make(), the round count comes only from the PasswordRounds
    // build setting or the default.
    qunsetenv(variable.constData());
    if (!setting.isNull())
        BuildSettings::setValue(QStringLiteral("PasswordRounds"), setting);
    const QString record = PasswordHash::make(QStringLiteral("牌友123456"));
    // Settings and environment are restored before any QCOMPARE. A failing comparison returns from
    // the test at once and would otherwise leave them changed for later tests.
    BuildSettings::reset();
    if (outerSet)
        qputenv(variable.constData(), outer);
    // Field 1 (counting from 0 between '$' signs) is the round count. A setting of "3" must write
    // 3, while "many" and "0" both fall back to DefaultRounds.
    QCOMPARE(record.section(QLatin1Char('$'), 1, 1), QString::number(rounds));
    // The record must also verify with whatever round count it names, and reject a password one
    // digit off.
    QVERIFY(PasswordHash::matches(record, QStringLiteral("牌友123456")));
    QVERIFY(!PasswordHash::matches(record, QStringLiteral("牌友123457")));
}

void tst_PasswordHash::longPasswordsFromTwoThreads()
{
    // Passwords longer than a block are hashed into the key first: two threads doing so at once
    // each get their own key.
    QStringList passwords;
    // This builds 236 passwords of 65 to 300 characters, each a single letter repeated, all longer
    // than the 64-byte HMAC block.
    for (int length = 65; length <= 300; ++length)
        passwords << QString(length, QChar(u'a' + length % 26));
    const QByteArray salt("saltSALTsaltSALT");
    QList<QByteArray> alone;
    // The reference keys are derived on this thread before either worker starts.
    for (const QString &password : std::as_const(passwords))
        alone << PasswordHash::derive(password, salt, 1, 32);
    constexpr int Passes = 10;
    QList<QByteArray> results[2];
    // Each worker appends only to the list it is given, and passwords and salt are only read, so
    // the threads share no written state.
    const auto work = [&](QList<QByteArray> &out) {
        for (int pass = 0; pass < Passes; ++pass) {
            for (const QString &password : std::as_const(passwords))
                out << PasswordHash::derive(password, salt, 1, 32);
        }
    };
    std::thread first(work, std::ref(results[0]));
    std::thread second(work, std::ref(results[1]));
    first.join();
    second.join();
    // The checks run on the test thread after both joins, where the QTest macros report. Each pass
    // walks the list in the same order, so result i must equal reference key i modulo 236.
    for (const QList<QByteArray> &result : results) {
        QCOMPARE(result.size(), alone.size() * Passes);
        for (qsizetype i = 0; i < result.size(); ++i)
            QCOMPARE(result.at(i).toHex(), alone.at(i % alone.size()).toHex());
    }
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"
