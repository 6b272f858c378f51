/*
 * Checks AppConfig's static helpers: user info in UserDefaults with its password hashed, small
 * keyed values, JSON reading and writing, lookups in a user-config JSON file whose secret keys
 * come from BuildSettings only, an image cache in the documents folder filled by asynchronous
 * downloads, and image scaling and clipping. init gives each test a fresh temporary folder as the
 * AppPaths root and resets defaults, build settings and config path; cleanup resets them again, so
 * no test sees another's files or values. Downloads read local files under m_sources through file
 * URLs, and fetch waits for each handler call.
 */
#include "core/AppConfig.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PasswordHash.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {
// Keys that must come from BuildSettings alone: initTestCase clears their VELMORA_ variables,
// secretsComeFromBuildSettings runs one row per key, and shippedUserConfigInfo checks the shipped
// file holds none.
const QStringList kSecrets = {
    QStringLiteral("Alipay_partner"), QStringLiteral("Alipay_seller"), QStringLiteral("Alipay_privateKey"),
    QStringLiteral("WX_AppId"),       QStringLiteral("WX_MchId"),      QStringLiteral("WX_ApiKey"),
};

// One stored value's setter and getter, so smallValues runs every kind through the same checks; an
// entry's index here is the which column of smallValues_data, so the two orders must match.
struct SmallValue {
    bool (*save)(const QVariant &);
    QVariant (*get)();
};

const SmallValue kSmallValues[] = {
    {AppConfig::saveVersion, [] { return QVariant(AppConfig::getVersion()); }},
    {AppConfig::saveHomePageData, AppConfig::getHomePageData},
    {AppConfig::saveCurrentCity, AppConfig::getCurrentCity},
    {AppConfig::saveLastUserName, AppConfig::getLastUserName},
    {[](const QVariant &value) { return AppConfig::saveSystemMessageNum(value, QStringLiteral("13800000000")); },
     [] { return AppConfig::getSystemMessageNum(QStringLiteral("13800000000")); }},
};

// What the app finds on its next launch.
void relaunch()
{
    // Resetting the standard defaults makes reads after it show what was stored, not what was held
    // in memory.
    UserDefaults::resetStandardUserDefaults();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first. On failure QVERIFY records it and returns from this helper
    // only; the calling test goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so comparisons need no separate
    // existence check.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage solid(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red before `split` along `orientation`, blue from there on.
QImage twoColour(const QSize &size, Qt::Orientation orientation, int split)
{
    // With Horizontal, columns 0 to split-1 are red; with Vertical, rows. A 40 by 20 image split
    // at 20 horizontally is red for x 0 to 19 and blue for x 20 to 39.
    QImage image = solid(size, Qt::blue);
    QPainter painter(&image);
    painter.fillRect(orientation == Qt::Horizontal ? QRect(0, 0, split, size.height()) : QRect(0, 0, size.width(), split),
                     Qt::red);
    return image;
}

struct Answer {
    // Set by the handler, so a call carrying a null image, as on failure, is told apart from no
    // call at all.
    bool arrived = false;
    QImage image;
};
} // namespace

class TestAppConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void colorWithHexString_data();
    void colorWithHexString();

    void userInfoLookups();
    void modifyUserInfoByDic_data();
    void modifyUserInfoByDic();
    void passwordNeverStoredInTheClear_data();
    void passwordNeverStoredInTheClear();
    void getVersionOnFreshInstall();
    void smallValues_data();
    void smallValues();

    void jsonReading_data();
    void jsonReading();
    void jsonWriting_data();
    void jsonWriting();

    void userConfigInfoLookups_data();
    void userConfigInfoLookups();
    void unreadableUserConfigInfo_data();
    void unreadableUserConfigInfo();
    void secretsComeFromBuildSettings_data();
    void secretsComeFromBuildSettings();
    void shippedUserConfigInfo();
    void setArrayByUserConfigInfo();

    void imageCacheKeepsEachURL();
    void imageCacheNames_data();
    void imageCacheNames();
    void downloadFailureLeavesCache_data();
    void downloadFailureLeavesCache();
    void downloadWithClipping();
    void cachedImageFirst();
    void cachedAnswerDroppedWithContext();

    void scalingAndCropping_data();
    void scalingAndCropping();
    void scalingRefusesNothing_data();
    void scalingRefusesNothing();
    void clipping_data();
    void clipping();

private:
    bool saveSource(const QString &relativePath, const QImage &image) const;
    QString sourceUrl(const QString &relativePath) const;
    Answer fetch(const std::function<void(QObject *, AppConfig::ImageHandler)> &start);

    // Made in init and dropped in cleanup, taking every file a test wrote with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Download sources live here, inside the temporary folder but outside the AppPaths root, so
    // they never count among the cached files.
    QString m_sources;
};

void TestAppConfig::initTestCase()
{
    // Keep the machine's own settings out of the secret lookups.
    qputenv("VELMORA_SETTINGS", "/nonexistent/velmora-settings.json");
    // The settings file path points nowhere and each key's VELMORA_ variable is unset (for a key
    // Text it would be VELMORA_TEXT), so secret lookups only see values set through BuildSettings.
    for (const QString &key : kSecrets)
        qunsetenv(("VELMORA_" + key.toUpper().toUtf8()).constData());
}

void TestAppConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The root is set before anything asks AppConfig for a path, so documents and cache files land
    // in this test's folder.
    AppPaths::setRoot(m_dir->filePath(QStringLiteral("app")));
    m_sources = m_dir->filePath(QStringLiteral("sources"));
    UserDefaults::resetStandardUserDefaults();
    BuildSettings::reset();
    // An empty path sends lookups back to the shipped file, which shippedUserConfigInfo and the
    // first half of setArrayByUserConfigInfo read.
    AppConfig::setUserConfigInfoPath({});
}

void TestAppConfig::cleanup()
{
    AppConfig::setUserConfigInfoPath({});
    BuildSettings::reset();
    UserDefaults::resetStandardUserDefaults();
    // The root is cleared before the folder is removed, so no later path points into a deleted
    // folder.
    AppPaths::setRoot({});
    m_dir.reset();
}

void TestAppConfig::colorWithHexString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QColor>("expected");

    const QColor green(0x00, 0x9e, 0x6f);
    QColor halfGreen = green;
    halfGreen.setAlphaF(0.5f);
    const QColor clear(Qt::transparent);

    // Accepted forms: an optional 0x or 0X, then an optional hash, then exactly six hex digits,
    // with surrounding white space ignored. Any other count of digits or a second hash gives
    // transparent.
    QTest::newRow("hash lower case") << "#009e6f" << 1.0 << green;
    QTest::newRow("upper case without hash") << "009E6F" << 1.0 << green;
    QTest::newRow("0X prefix") << "0X009e6f" << 1.0 << green;
    QTest::newRow("0x prefix") << "0x009e6f" << 1.0 << green;
    QTest::newRow("space and line break around") << " #009e6f\n" << 1.0 << green;
    QTest::newRow("0X then hash") << "0X#009e6f" << 1.0 << green;
    QTest::newRow("alpha") << "#009e6f" << 0.5 << halfGreen;
    // An alpha above one still yields full opacity.
    QTest::newRow("alpha above one") << "#009e6f" << 2.0 << green;
    QTest::newRow("white") << "#FFFFFF" << 1.0 << QColor(Qt::white);
    QTest::newRow("five digits") << "#009e6" << 1.0 << clear;
    QTest::newRow("seven digits") << "#009e6f0" << 1.0 << clear;
    QTest::newRow("two hashes") << "##009e6f" << 1.0 << clear;
    QTest::newRow("empty") << "" << 1.0 << clear;
    QTest::newRow("short") << "#fff" << 1.0 << clear;
    // A pair not starting with a hex digit reads as 0; one starting with one reads its leading digits.
    QTest::newRow("non-hex pair") << "ZZ9e6f" << 1.0 << green;
    // Per pair: ZZ reads as 0, giving 0x009e6f, and A? reads only A, giving red 0x0a.
    QTest::newRow("half-hex pair") << "A?9e6f" << 1.0 << QColor(0x0a, 0x9e, 0x6f);
}

void TestAppConfig::colorWithHexString()
{
    QFETCH(QString, text);
    QFETCH(double, alpha);
    QFETCH(QColor, expected);

    // Rows with alpha 1.0 go through the one-argument call, so its default is checked too; other
    // alphas, 2.0 included, use the two-argument call.
    const QColor colour = alpha == 1.0 ? AppConfig::colorWithHexString(text) : AppConfig::colorWithHexString(text, alpha);
    QCOMPARE(colour, expected);
}

void TestAppConfig::userInfoLookups()
{
    // With nothing saved the record is an empty map and any key an invalid variant.
    QCOMPARE(AppConfig::getUserInfo(), QVariantMap());
    QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("id")), QVariant());

    const QVariantMap record{{"id", "7"}, {"loginName", "13800000000"}};
    QVERIFY(AppConfig::saveUserInfo(record));
    relaunch();
    QCOMPARE(AppConfig::getUserInfo(), record);
    QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("loginName")), QVariant("13800000000"));
    QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("head")), QVariant());

    // An empty record is accepted and reads back empty.
    QVERIFY(AppConfig::saveUserInfo({}));
    relaunch();
    QCOMPARE(AppConfig::getUserInfo(), QVariantMap());

    QVERIFY(AppConfig::saveUserInfo(record));
    // Removal survives a relaunch: the key lookup then finds nothing.
    QVERIFY(AppConfig::removeUserInfo());
    relaunch();
    QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("id")), QVariant());
}

void TestAppConfig::modifyUserInfoByDic_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap record{{"id", "7"}, {"loginName", "13800000000"}, {"memberName", "老王"}};
    QVariantMap renamed = record;
    renamed.insert("memberName", "王大师");
    QVariantMap withHead = record;
    withHead.insert("head", "upload/7.png");

    // Entries are merged over the stored record: an edited key is replaced, a new key added, the
    // rest kept. With no record the entries alone are stored, and an empty merge still succeeds
    // and leaves the record as it was.
    QTest::newRow("edit keeps other keys") << record << QVariantMap{{"memberName", "王大师"}} << renamed;
    QTest::newRow("new key added") << record << QVariantMap{{"head", "upload/7.png"}} << withHead;
    QTest::newRow("no record stores entries") << QVariantMap() << QVariantMap{{"memberName", "王大师"}}
                                              << QVariantMap{{"memberName", "王大师"}};
    QTest::newRow("nothing keeps record") << record << QVariantMap() << record;
}

void TestAppConfig::modifyUserInfoByDic()
{
    QFETCH(QVariantMap, record);
    QFETCH(QVariantMap, entries);
    QFETCH(QVariantMap, expected);

    AppConfig::saveUserInfo(record);
    QVERIFY(AppConfig::modifyUserInfoByDic(entries));
    relaunch();
    QCOMPARE(AppConfig::getUserInfo(), expected);
}

void TestAppConfig::passwordNeverStoredInTheClear_data()
{
    QTest::addColumn<bool>("merged");
    QTest::newRow("saved") << false;
    QTest::newRow("merged") << true;
}

void TestAppConfig::passwordNeverStoredInTheClear()
{
    QFETCH(bool, merged);
    const QVariantMap record{{"id", "7"}, {"loginName", "13800000000"}, {"passWord", "123456"}};
    // Both ways in, a whole save and a merge, must store the password hashed.
    if (merged) {
        AppConfig::saveUserInfo({{"id", "7"}, {"loginName", "13800000000"}});
        QVERIFY(AppConfig::modifyUserInfoByDic({{"passWord", "123456"}}));
    } else {
        QVERIFY(AppConfig::saveUserInfo(record));
    }
    relaunch();
    const QString stored = AppConfig::getUserInfoByKey(QStringLiteral("passWord")).toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::matches(stored, QStringLiteral("123456")));
    // A stored hash is kept as it is, not hashed again.
    QVERIFY(AppConfig::modifyUserInfoByDic({{"memberName", "老王"}}));
    QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("passWord")).toString(), stored);
}

void TestAppConfig::getVersionOnFreshInstall()
{
    // A fresh install gives an empty string, not a null one; QCOMPARE counts null and empty as
    // equal, so the isNull check is what tells them apart.
    const QString version = AppConfig::getVersion();
    QVERIFY(!version.isNull());
    QCOMPARE(version, QString());
}

void TestAppConfig::smallValues_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // The key column is the UserDefaults key each setter writes; smallValues reads it directly as
    // well as through the getter.
    QTest::newRow("version") << 0 << "Version" << QVariant("2.1.0");
    QTest::newRow("home page data") << 1 << "HomePageData"
                                    << QVariant(QVariantMap{{"brandList", QVariantList{"一号棋牌室"}}});
    QTest::newRow("current city") << 2 << "CurrentCity" << QVariant("南京市");
    QTest::newRow("last user name") << 3 << "lastLogin_loginName" << QVariant("13800000000");
    QTest::newRow("system message num") << 4 << "SystemMessageNum_13800000000" << QVariant("3");
}

void TestAppConfig::smallValues()
{
    QFETCH(int, which);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const SmallValue &small = kSmallValues[which];

    QVERIFY(small.save(value));
    relaunch();
    QCOMPARE(UserDefaults::standardUserDefaults()->objectForKey(key), value);
    QCOMPARE(small.get(), value);

    // A null variant and a null string are both refused, and the stored value survives a relaunch
    // unchanged.
    QVERIFY(!small.save(QVariant()));
    QVERIFY(!small.save(QVariant(QString())));
    relaunch();
    QCOMPARE(small.get(), value);
}

void TestAppConfig::jsonReading_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("logs");

    // Rows with logs expect one debug line starting with the failure prefix per reader call.
    // Absent input and a null string give invalid silently, while empty text, bad JSON, a bare
    // number and a non-text value log.
    QTest::newRow("object") << QVariant(R"({"code":"200","data":["a"]})")
                            << QVariant(QVariantMap{{"code", "200"}, {"data", QVariantList{"a"}}}) << false;
    QTest::newRow("array") << QVariant(R"(["斗地主","掼蛋"])") << QVariant(QVariantList{"斗地主", "掼蛋"}) << false;
    QTest::newRow("empty object") << QVariant("{}") << QVariant(QVariantMap()) << false;
    QTest::newRow("empty array") << QVariant("[]") << QVariant(QVariantList()) << false;
    QTest::newRow("bytes") << QVariant(QByteArray(R"({"city":"南京"})")) << QVariant(QVariantMap{{"city", "南京"}})
                           << false;
    QTest::newRow("absent") << QVariant() << QVariant() << false;
    QTest::newRow("null text") << QVariant(QString()) << QVariant() << false;
    QTest::newRow("invalid") << QVariant(R"({"code":)") << QVariant() << true;
    QTest::newRow("empty text") << QVariant("") << QVariant() << true;
    QTest::newRow("top-level scalar") << QVariant("5") << QVariant() << true;
    QTest::newRow("not text") << QVariant(42) << QVariant() << true;
}

void TestAppConfig::jsonReading()
{
    QFETCH(QVariant, text);
    QFETCH(QVariant, expected);
    QFETCH(bool, logs);

    // The two readers are one parse; whatever kind the text holds comes back.
    for (const auto read : {AppConfig::dictionaryWithJsonString, AppConfig::ArrayWithJsonString}) {
        // The expectation is set anew for each reader, since each call logs once. Both readers
        // return the same result, so the array reader gives a map for an object.
        if (logs)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^json解析失败：.+")));
        const QVariant result = read(text);
        // The type is compared first so an empty map cannot pass for an empty list or an invalid
        // value.
        QCOMPARE(result.typeId(), expected.typeId());
        QCOMPARE(result, expected);
    }
}

void TestAppConfig::jsonWriting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("representable");

    QTest::newRow("request") << QVariant(QVariantMap{{"memberId", "7"}, {"page", 1}, {"sign", true},
                                                     {"filter", QVariantMap{{"city", "南京"}}}})
                             << true;
    QTest::newRow("empty map") << QVariant(QVariantMap()) << true;
    QTest::newRow("list") << QVariant(QVariantList{"掼蛋", 2.5, QVariant::fromValue(nullptr)}) << true;
    // A date, a NaN and a QSize nested in a map have no JSON form; for these the writers must
    // return a null string.
    QTest::newRow("date in map") << QVariant(QVariantMap{{"when", QDateTime::fromSecsSinceEpoch(0)}}) << false;
    QTest::newRow("not a number in list") << QVariant(QVariantList{std::nan("")}) << false;
    QTest::newRow("size nested in list") << QVariant(QVariantList{QVariantMap{{"size", QSize(1, 1)}}}) << false;
}

void TestAppConfig::jsonWriting()
{
    QFETCH(QVariant, value);
    QFETCH(bool, representable);

    // Maps go to dictionaryToJson and everything else to arrayToJson through toList.
    const bool isMap = value.typeId() == QMetaType::QVariantMap;
    const QString text = isMap ? AppConfig::dictionaryToJson(value.toMap()) : AppConfig::arrayToJson(value.toList());
    if (!representable) {
        QVERIFY(text.isNull());
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // The text must parse back to the input and equal QJsonDocument's indented layout exactly,
    // which fixes the writers' format.
    QCOMPARE(document.toVariant(), value);
    QCOMPARE(text, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

void TestAppConfig::userConfigInfoLookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    // The dictionary lookup turns an empty object into nothing, while the array lookup keeps an
    // empty list. getStringByToolList reads the same file, and no lookup checks the kind: an array
    // lookup on Text returns the string.
    QTest::newRow("dictionary") << "dictionary" << "Status" << QVariant(QVariantMap{{"0", "待付款"}});
    QTest::newRow("empty dictionary is nothing") << "dictionary" << "Empty" << QVariant();
    QTest::newRow("array") << "array" << "List" << QVariant(QVariantList{"支付宝"});
    QTest::newRow("empty array stays") << "array" << "EmptyList" << QVariant(QVariantList());
    QTest::newRow("text") << "string" << "Text" << QVariant("x");
    QTest::newRow("text through tool list") << "toolList" << "Text" << QVariant("x");
    QTest::newRow("missing key") << "string" << "Missing" << QVariant();
    QTest::newRow("empty key") << "array" << "" << QVariant();
    QTest::newRow("kind not checked") << "array" << "Text" << QVariant("x");
}

void TestAppConfig::userConfigInfoLookups()
{
    QFETCH(QString, lookup);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QString path = m_dir->filePath(QStringLiteral("UserConfigInfo.json"));
    writeFile(path, R"({"Status":{"0":"待付款"},"Empty":{},"List":["支付宝"],"EmptyList":[],"Text":"x"})");
    AppConfig::setUserConfigInfoPath(path);

    QVariant result;
    if (lookup == QLatin1String("dictionary"))
        result = AppConfig::getDictionaryByUserConfigInfo(key);
    else if (lookup == QLatin1String("array"))
        result = AppConfig::getArrayByUserConfigInfo(key);
    else if (lookup == QLatin1String("string"))
        result = AppConfig::getStringByUserConfigInfo(key);
    else
        result = AppConfig::getStringByToolList(key);
    QCOMPARE(result.typeId(), expected.typeId());
    QCOMPARE(result, expected);

    // Read on every lookup: a changed file shows at once.
    writeFile(path, R"({})");
    // With the file now an empty object, the same key finds nothing.
    QCOMPARE(AppConfig::getArrayByUserConfigInfo(key), QVariant());
}

void TestAppConfig::unreadableUserConfigInfo_data()
{
    QTest::addColumn<QByteArray>("contents");

    // The missing-file row writes nothing; a malformed file and one whose top level is an array
    // read as nothing too.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("malformed") << QByteArray(R"({"List":["a")");
    QTest::newRow("not an object") << QByteArray(R"(["List"])");
}

void TestAppConfig::unreadableUserConfigInfo()
{
    QFETCH(QByteArray, contents);

    const QString path = m_dir->filePath(QStringLiteral("UserConfigInfo.json"));
    if (!contents.isEmpty())
        writeFile(path, contents);
    AppConfig::setUserConfigInfoPath(path);

    QCOMPARE(AppConfig::getArrayByUserConfigInfo(QStringLiteral("List")), QVariant());
    QCOMPARE(AppConfig::getStringByToolList(QStringLiteral("List")), QVariant());
}

void TestAppConfig::secretsComeFromBuildSettings_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : kSecrets)
        QTest::newRow(qPrintable(key)) << key;
}

void TestAppConfig::secretsComeFromBuildSettings()
{
    QFETCH(QString, key);

    // Even a list that carries the key is not where it is read from.
    const QString path = m_dir->filePath(QStringLiteral("UserConfigInfo.json"));
    // The file carries the secret key, yet both string lookups return nothing until BuildSettings
    // has a value, and then both return that value.
    writeFile(path, QJsonDocument(QJsonObject{{key, "from-file"}}).toJson());
    AppConfig::setUserConfigInfoPath(path);

    QCOMPARE(AppConfig::getStringByUserConfigInfo(key), QVariant());
    QCOMPARE(AppConfig::getStringByToolList(key), QVariant());

    BuildSettings::setValue(key, QStringLiteral("from-settings"));
    QCOMPARE(AppConfig::getStringByUserConfigInfo(key), QVariant("from-settings"));
    QCOMPARE(AppConfig::getStringByToolList(key), QVariant("from-settings"));

    // Writing a secret key through setArrayByUserConfigInfo is refused, and the file's bytes stay
    // exactly as written.
    QVERIFY(!AppConfig::setArrayByUserConfigInfo(key, QStringLiteral("leaked")));
    QCOMPARE(readFile(path), QJsonDocument(QJsonObject{{key, "from-file"}}).toJson());
}

void TestAppConfig::shippedUserConfigInfo()
{
    // With the path reset in init, these read the shipped file: fixed return-code entries, a
    // non-empty order status table and four non-empty picker lists.
    const QVariantMap returnCodes = AppConfig::getDictionaryByUserConfigInfo(QStringLiteral("Alipay_returnCode")).toMap();
    QCOMPARE(returnCodes.value(QStringLiteral("9000")), QVariant("订单支付成功"));
    QCOMPARE(AppConfig::getDictionaryByUserConfigInfo(QStringLiteral("WX_returnCode")).toMap().value(QStringLiteral("-2")),
             QVariant("用户取消"));
    QVERIFY(!AppConfig::getDictionaryByUserConfigInfo(QStringLiteral("OrderStatus")).toMap().isEmpty());
    for (const char *picker : {"AccountType", "GoodCardType", "AreaType", "RatType"})
        QVERIFY2(!AppConfig::getArrayByUserConfigInfo(QString::fromLatin1(picker)).toList().isEmpty(), picker);

    // The shipped file is parsed directly, not through lookups that route secret keys to
    // BuildSettings, to show none of them is in it.
    const QVariantMap shipped = QJsonDocument::fromJson(readFile(AppConfig::userConfigInfoPath())).object().toVariantMap();
    for (const QString &key : kSecrets)
        QVERIFY2(!shipped.contains(key), qPrintable(key));
}

void TestAppConfig::setArrayByUserConfigInfo()
{
    // The shipped list is read-only.
    QTest::ignoreMessage(QtDebugMsg, "＝＝读取配置文件出错");
    // The write fails with a debug message about reading the file, and the shipped AreaType list
    // keeps its three entries.
    QVERIFY(!AppConfig::setArrayByUserConfigInfo(QStringLiteral("AreaType"), QVariantList{"大厅"}));
    QCOMPARE(AppConfig::getArrayByUserConfigInfo(QStringLiteral("AreaType")).toList().size(), 3);

    const QString path = m_dir->filePath(QStringLiteral("UserConfigInfo.json"));
    writeFile(path, R"({"Text":"x"})");
    AppConfig::setUserConfigInfoPath(path);

    // A null value or an empty key is refused and the file left alone, so Text is still there.
    QVERIFY(!AppConfig::setArrayByUserConfigInfo(QStringLiteral("AreaType"), QVariant()));
    QVERIFY(!AppConfig::setArrayByUserConfigInfo(QString(), QVariantList{"大厅"}));
    QCOMPARE(AppConfig::getStringByUserConfigInfo(QStringLiteral("Text")), QVariant("x"));

    // The file then holds that one entry only.
    QVERIFY(AppConfig::setArrayByUserConfigInfo(QStringLiteral("AreaType"), QVariantList{"大厅"}));
    QCOMPARE(AppConfig::getArrayByUserConfigInfo(QStringLiteral("AreaType")), QVariant(QVariantList{"大厅"}));
    QCOMPARE(AppConfig::getStringByUserConfigInfo(QStringLiteral("Text")), QVariant());
}

bool TestAppConfig::saveSource(const QString &relativePath, const QImage &image) const
{
    const QString path = m_sources + QLatin1Char('/') + relativePath;
    // Parent folders are made, then the image saved as PNG whatever its name; false if either step
    // fails.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
}

QString TestAppConfig::sourceUrl(const QString &relativePath) const
{
    // A file URL, so downloads read local files and need no network.
    return QUrl::fromLocalFile(m_sources + QLatin1Char('/') + relativePath).toString();
}

Answer TestAppConfig::fetch(const std::function<void(QObject *, AppConfig::ImageHandler)> &start)
{
    // The context lives only for this call and is destroyed on return, whether or not the answer
    // came.
    QObject context;
    Answer answer;
    start(&context, [&answer](const QImage &image) {
        answer.arrived = true;
        answer.image = image;
    });
    // The answer never comes inside the call.
    if (answer.arrived)
        return {};
    // qWaitFor runs the event loop while polling, by default for up to five seconds; a timeout
    // gives an Answer with arrived false. A handler already called inside start also yields an
    // empty Answer, so the caller's arrived check fails.
    return QTest::qWaitFor([&answer] { return answer.arrived; }) ? answer : Answer();
}

// Two pictures that share a file name keep a file each, and each URL gets its own picture.
void TestAppConfig::imageCacheKeepsEachURL()
{
    // Both sources share the name head.png, red in one folder and blue in the other, so each
    // cached picture shows which URL it came from.
    QVERIFY(saveSource(QStringLiteral("a/1/head.png"), solid(QSize(8, 8), Qt::red)));
    QVERIFY(saveSource(QStringLiteral("b/2/head.png"), solid(QSize(8, 8), Qt::blue)));
    const QString first = sourceUrl(QStringLiteral("a/1/head.png"));
    const QString second = sourceUrl(QStringLiteral("b/2/head.png"));
    QVERIFY(AppConfig::imageCachePath(first) != AppConfig::imageCachePath(second));
    // Before any download the cache holds nothing for the URL and gives a null image.
    QVERIFY(AppConfig::getImageExsit(first).isNull());

    for (const QString &url : {first, second}) {
        const Answer answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
            AppConfig::getImageByURL(url, context, done);
        });
        QVERIFY(answer.arrived);
    }
    // Two files sit right in the documents folder, one per URL; the centre pixel of each 8 by 8
    // picture tells them apart.
    QCOMPARE(QDir(AppPaths::documentsPath()).entryList(QDir::Files).size(), 2);
    QCOMPARE(AppConfig::getImageExsit(first).pixel(4, 4), qRgb(255, 0, 0));
    QCOMPARE(AppConfig::getImageExsit(second).pixel(4, 4), qRgb(0, 0, 255));

    // A query makes another picture, with a file of its own.
    const QString withQuery = first + QStringLiteral("?v=2");
    QVERIFY(AppConfig::imageCachePath(withQuery) != AppConfig::imageCachePath(first));
    const Answer answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
        AppConfig::getImageByURL(withQuery, context, done);
    });
    QVERIFY(answer.arrived);
    // The query URL caches the same red picture under its own name, and the second URL's file
    // stays blue.
    QCOMPARE(AppConfig::getImageExsit(withQuery).pixel(4, 4), qRgb(255, 0, 0));
    QCOMPARE(AppConfig::getImageExsit(second).pixel(4, 4), qRgb(0, 0, 255));
}

// Every name is a file right inside the documents folder, with the URL's plain extension.
void TestAppConfig::imageCacheNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("suffix");

    // The suffix kept is the last path segment's extension, case and all, and only a short one:
    // pic.jpg?v=2 gives .jpg, pic.photograph and pic.p/ng give none, and text that is not a URL is
    // taken as a path.
    QTest::newRow("png") << "http://h/mirvo/upload/head.png" << ".png";
    QTest::newRow("upper-case jpeg") << "http://h/a/B.JPEG" << ".JPEG";
    QTest::newRow("query left out of the extension") << "http://h/a/pic.jpg?v=2" << ".jpg";
    QTest::newRow("no extension") << "http://h/a/pic" << "";
    QTest::newRow("no name") << "http://h/a/" << "";
    QTest::newRow("dots") << "http://h/a/../.." << "";
    QTest::newRow("odd extension") << "http://h/a/pic.p/ng" << "";
    QTest::newRow("long extension") << "http://h/a/pic.photograph" << "";
    QTest::newRow("not a URL") << "pic.gif" << ".gif";
}

void TestAppConfig::imageCacheNames()
{
    QFETCH(QString, url);
    QFETCH(QString, suffix);
    const QFileInfo file(AppConfig::imageCachePath(url));
    QCOMPARE(file.absolutePath(), QFileInfo(AppPaths::documentsPath()).absoluteFilePath());
    // Each name is 40 characters of hash plus the suffix, so a .png URL gives 44 characters.
    QVERIFY2(file.fileName().endsWith(suffix), qPrintable(file.fileName()));
    // A hash, then the extension.
    QCOMPARE(file.fileName().size(), 40 + suffix.size());
}

void TestAppConfig::downloadFailureLeavesCache_data()
{
    QTest::addColumn<QString>("url");

    // A missing source, an HTML body saved as .png, a URL ending in a folder and an empty URL each
    // must answer with a null image.
    QTest::newRow("missing file") << "missing/pic.png";
    QTest::newRow("not an image") << "text/pic.png";
    QTest::newRow("no name") << "text/";
    QTest::newRow("empty url") << "";
}

void TestAppConfig::downloadFailureLeavesCache()
{
    QFETCH(QString, url);

    // A text file stands at text/pic.png so the not-an-image row downloads something that exists
    // but cannot be decoded.
    writeFile(m_sources + QStringLiteral("/text/pic.png"), "<html>not found</html>");
    // The URL's cache file is seeded with known bytes; a failed download must keep them and add no
    // file. An empty URL is passed as it is, and nothing is seeded when its cache path is empty.
    const QString cached = AppConfig::imageCachePath(url.isEmpty() ? url : sourceUrl(url));
    if (!cached.isEmpty())
        writeFile(cached, "cached");
    const QStringList before = QDir(AppPaths::documentsPath()).entryList(QDir::Files);

    const Answer answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
        AppConfig::getImageByURL(url.isEmpty() ? url : sourceUrl(url), context, done);
    });
    QVERIFY(answer.arrived);
    QVERIFY(answer.image.isNull());
    if (!cached.isEmpty())
        QCOMPARE(readFile(cached), QByteArray("cached"));
    QCOMPARE(QDir(AppPaths::documentsPath()).entryList(QDir::Files), before);
}

void TestAppConfig::downloadWithClipping()
{
    // A 40 by 20 source, red in columns 0 to 19, clipped to 10 by 100: the height is held to the
    // image's 20 and the 10 columns are centred at x 15 to 24, so result x 2 is red and x 7 blue.
    QVERIFY(saveSource(QStringLiteral("wide.png"), twoColour(QSize(40, 20), Qt::Horizontal, 20)));
    const QString url = sourceUrl(QStringLiteral("wide.png"));

    const Answer answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
        AppConfig::getImageByURL(url, 10, 100, context, done);
    });
    QVERIFY(answer.arrived);
    QCOMPARE(answer.image.size(), QSize(10, 20));
    // The cache keeps the clipped picture, not the source.
    const QImage cached = AppConfig::getImageExsit(url);
    QCOMPARE(cached.size(), QSize(10, 20));
    QCOMPARE(cached.pixel(2, 10), qRgb(255, 0, 0));
    QCOMPARE(cached.pixel(7, 10), qRgb(0, 0, 255));
}

void TestAppConfig::cachedImageFirst()
{
    QVERIFY(saveSource(QStringLiteral("b/pic.png"), solid(QSize(8, 8), Qt::blue)));
    const QString url = sourceUrl(QStringLiteral("b/pic.png"));

    // Nothing cached: downloaded and cached.
    Answer answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
        AppConfig::getImageByURLAndExsit(url, context, done);
    });
    QVERIFY(answer.arrived);
    QCOMPARE(answer.image.pixel(4, 4), qRgb(0, 0, 255));
    QCOMPARE(AppConfig::getImageExsit(url).pixel(4, 4), qRgb(0, 0, 255));

    // Cached: the cache answers, the source is not read again.
    QVERIFY(QFile::remove(m_sources + QStringLiteral("/b/pic.png")));
    answer = fetch([&](QObject *context, AppConfig::ImageHandler done) {
        AppConfig::getImageByURLAndExsit(url, context, done);
    });
    QVERIFY(answer.arrived);
    QCOMPARE(answer.image.pixel(4, 4), qRgb(0, 0, 255));
}

void TestAppConfig::cachedAnswerDroppedWithContext()
{
    QVERIFY(solid(QSize(8, 8), Qt::red).save(AppPaths::documentsPath() + QStringLiteral("/pic.png")));
    bool called = false;
    auto *context = new QObject;
    // The context is deleted before the event loop runs once, so the handler must never be called
    // for it.
    AppConfig::getImageByURLAndExsit(sourceUrl(QStringLiteral("a/pic.png")), context,
                                     [&called](const QImage &) { called = true; });
    delete context;
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestAppConfig::scalingAndCropping_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("split");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("edge"); // where red turns blue in the result

    // The picture is scaled by the larger of the two target-to-source ratios, keeping its aspect,
    // then cropped centred. 200 by 100 to 100 by 100: scale 1, columns 50 to 149 kept, so red ends
    // at 75 - 50 = 25.
    QTest::newRow("wider source") << QSize(200, 100) << Qt::Horizontal << 75 << QSize(100, 100) << 25;
    QTest::newRow("taller source") << QSize(100, 200) << Qt::Vertical << 125 << QSize(100, 100) << 75;
    QTest::newRow("equal sizes") << QSize(100, 100) << Qt::Horizontal << 30 << QSize(100, 100) << 30;
    QTest::newRow("same aspect scaled") << QSize(200, 100) << Qt::Horizontal << 60 << QSize(100, 50) << 30;
    // 400 by 200 to 100 by 100: scale 0.5 gives 200 by 100 with the split at 80; cropping from 50
    // puts the edge at 30.
    QTest::newRow("wider source scaled down") << QSize(400, 200) << Qt::Horizontal << 160 << QSize(100, 100) << 30;
    // 50 by 100 to 200 by 200: scale 4 gives 200 by 400 with the split at 240; rows 100 to 299 are
    // kept, so the edge is at 140.
    QTest::newRow("taller source scaled up") << QSize(50, 100) << Qt::Vertical << 60 << QSize(200, 200) << 140;
    QTest::newRow("wider source, wide target") << QSize(300, 100) << Qt::Horizontal << 120 << QSize(150, 100) << 45;
}

void TestAppConfig::scalingAndCropping()
{
    QFETCH(QSize, source);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, split);
    QFETCH(QSize, target);
    QFETCH(int, edge);

    const QImage result = AppConfig::imageByScalingAndCroppingForSize(target, twoColour(source, orientation, split));
    QCOMPARE(result.size(), target);

    const auto at = [&](int along) {
        return orientation == Qt::Horizontal ? result.pixel(along, target.height() / 2)
                                             : result.pixel(target.width() / 2, along);
    };
    const int extent = orientation == Qt::Horizontal ? target.width() : target.height();
    QCOMPARE(at(0), qRgb(255, 0, 0));
    // Sampling six pixels either side of the edge leaves room for smoothing across the boundary.
    QCOMPARE(at(edge - 6), qRgb(255, 0, 0));
    QCOMPARE(at(edge + 6), qRgb(0, 0, 255));
    QCOMPARE(at(extent - 1), qRgb(0, 0, 255));
    // Filled edge to edge across the other direction.
    QCOMPARE(qAlpha(result.pixel(0, 0)), 255);
    QCOMPARE(qAlpha(result.pixel(target.width() - 1, target.height() - 1)), 255);
}

void TestAppConfig::scalingRefusesNothing_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("target");

    // A null image, a zero width or a negative height each give a null image and one debug
    // message.
    QTest::newRow("no image") << QImage() << QSize(10, 10);
    QTest::newRow("no width") << solid(QSize(10, 10), Qt::red) << QSize(0, 10);
    QTest::newRow("negative height") << solid(QSize(10, 10), Qt::red) << QSize(10, -1);
}

void TestAppConfig::scalingRefusesNothing()
{
    QFETCH(QImage, image);
    QFETCH(QSize, target);

    QTest::ignoreMessage(QtDebugMsg, "could not scale image");
    QVERIFY(AppConfig::imageByScalingAndCroppingForSize(target, image).isNull());
}

void TestAppConfig::clipping_data()
{
    QTest::addColumn<bool>("largest");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("origin");

    // From a 40 x 20 image.
    QTest::newRow("crop inside") << false << 10 << 10 << QSize(10, 10) << QPoint(15, 5);
    // clippingImage cuts width by height centred in the image, each side held to the image's size:
    // 10 by 10 from 40 by 20 starts at (15, 5); width 100 becomes 40 at (0, 5).
    QTest::newRow("crop wider than image") << false << 100 << 10 << QSize(40, 10) << QPoint(0, 5);
    QTest::newRow("crop larger than image") << false << 100 << 100 << QSize(40, 20) << QPoint(0, 0);
    QTest::newRow("crop of nothing") << false << 0 << 10 << QSize() << QPoint();
    // clippingMaxImage cuts the largest centred rectangle of ratio width:height: 1:1 gives 20 by
    // 20 at (10, 0), 1:2 gives 10 by 20 at (15, 0), 4:1 gives 40 by 10 at (0, 5); a zero side
    // gives nothing.
    QTest::newRow("largest square") << true << 1 << 1 << QSize(20, 20) << QPoint(10, 0);
    QTest::newRow("largest tall") << true << 1 << 2 << QSize(10, 20) << QPoint(15, 0);
    QTest::newRow("largest wide") << true << 4 << 1 << QSize(40, 10) << QPoint(0, 5);
    QTest::newRow("largest same ratio") << true << 200 << 100 << QSize(40, 20) << QPoint(0, 0);
    QTest::newRow("largest of nothing") << true << 1 << 0 << QSize() << QPoint();
}

void TestAppConfig::clipping()
{
    QFETCH(bool, largest);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, size);
    QFETCH(QPoint, origin);

    // Each pixel tells where it came from.
    QImage image(40, 20, QImage::Format_RGB32);
    // Pixel (x, y) is coloured rgb(x, y, 0), so the crop's top-left pixel gives its origin in the
    // source.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 0));

    const QImage crop = largest ? AppConfig::clippingMaxImage(image, width, height)
                                : AppConfig::clippingImage(image, width, height);
    // An empty expected size marks rows that must yield a null image.
    if (size.isEmpty()) {
        QVERIFY(crop.isNull());
        return;
    }
    QCOMPARE(crop.size(), size);
    QCOMPARE(crop.pixel(0, 0), qRgb(origin.x(), origin.y(), 0));
}

QTEST_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
