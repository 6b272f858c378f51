/*
 * Keeps app settings and the member record in the user defaults, reads settings from a JSON
 * configuration file, and provides image download, caching and resizing, plus JSON and colour
 * helpers. Every write of the record goes through storeUserInfo, which posts kUserInfoChanged
 * afterwards, and any record that holds "passWord" is stored with the password hashed.
 * Configuration keys go through userConfigInfoValue, which takes secret keys from the build
 * settings and reads the file afresh on every call; the file's path can be overridden. Downloaded
 * images are optionally shaped, cached as PNG under a hashed name, and passed to a handler.
 */
#include "core/AppConfig.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/PasswordHash.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
// The defaults key under which the whole record map is stored.
const QString kUserInfo = QStringLiteral("UserInfo");

// A function-local static path. A reset that clears it is registered once, on first use, so
// resetting the shared instances returns to the bundled path.
QString &userConfigInfoOverride()
{
    static QString path;
    [[maybe_unused]] static const bool resettable = (SharedInstanceRegistry::add([] { path.clear(); }), true);
    return path;
}

// The payment settings are secrets: they come from the build settings, never from the
// shipped list, so no key or merchant id travels inside the app.
bool isSecret(const QString &key)
{
    static const QStringList secrets = {
        QStringLiteral("Alipay_partner"), QStringLiteral("Alipay_seller"), QStringLiteral("Alipay_privateKey"),
        QStringLiteral("WX_AppId"),       QStringLiteral("WX_MchId"),      QStringLiteral("WX_ApiKey"),
    };
    return secrets.contains(key);
}

// A null text counts as nothing too, as a nil string would.
bool isNothing(const QVariant &value)
{
    // True for an invalid or null variant, and for a QString variant that holds a null string; an
    // empty but non-null string is not nothing.
    return !value.isValid() || value.isNull()
        || (value.typeId() == QMetaType::QString && value.toString().isNull());
}

// Sets the value and returns the result of synchronize, so false means the defaults were not
// persisted.
bool store(const QString &key, const QVariant &value)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    return defaults->synchronize();
}

// An invalid or null value is not written at all and gives false, leaving any earlier value in
// place.
bool storeSomething(const QString &key, const QVariant &value)
{
    return !isNothing(value) && store(key, value);
}

// Gives an invalid QVariant for a missing or null value.
QVariant stored(const QString &key)
{
    const QVariant value = UserDefaults::standardUserDefaults()->objectForKey(key);
    return isNothing(value) ? QVariant() : value;
}

// The whole list, read afresh; nothing when it is missing or unreadable.
QVariant userConfigInfoValue(const QString &key)
{
    // An empty key gives nothing. A secret key never reads the file, even when its build setting
    // is unset.
    if (key.isEmpty())
        return {};
    if (isSecret(key))
        return BuildSettings::isSet(key) ? QVariant(BuildSettings::value(key)) : QVariant();
    // An unreadable file, invalid JSON or a top-level array all give no value, because
    // document.object() is empty in each case.
    QFile file(AppConfig::userConfigInfoPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QVariant value = document.object().value(key).toVariant();
    return isNothing(value) ? QVariant() : value;
}

// Checks recursively that a value can become JSON. The listed scalar types pass, doubles pass only
// when finite, and lists, maps and hashes pass only when every element does; any other type,
// QByteArray included, fails.
bool isJsonRepresentable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isJsonRepresentable);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isJsonRepresentable);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        return std::all_of(hash.cbegin(), hash.cend(), isJsonRepresentable);
    }
    default:
        return false;
    }
}

// Accepts text or bytes; any other type, and any parse error, is logged and gives no value. A JSON
// object gives a QVariantMap; otherwise the document's array is returned as a QVariantList.
QVariant parseJson(const QVariant &text)
{
    if (isNothing(text))
        return {};
    QByteArray bytes;
    if (text.typeId() == QMetaType::QString)
        bytes = text.toString().toUtf8();
    else if (text.typeId() == QMetaType::QByteArray)
        bytes = text.toByteArray();
    else {
        qDebug().noquote() << Format::string(QStringLiteral("json解析失败：%@"), QStringLiteral("not text"));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << Format::string(QStringLiteral("json解析失败：%@"), error.errorString());
        return {};
    }
    if (document.isObject())
        return document.object().toVariantMap();
    return document.array().toVariantList();
}

void deliverLater(QObject *context, const AppConfig::ImageHandler &done, const QImage &image)
{
    // Queued on the context, so the answer never arrives inside the call and is dropped
    // with the context.
    QMetaObject::invokeMethod(context, [done, image] { done(image); }, Qt::QueuedConnection);
}

// QSaveFile writes to a temporary file and commit replaces the target, so a failed save leaves no
// half-written PNG. An empty path gives false.
bool writePng(const QImage &image, const QString &path)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Downloads `url`, shapes the decoded image and caches the result under the URL's name.
void download(const QString &url, QObject *context, std::function<QImage(const QImage &)> shape,
              AppConfig::ImageHandler done)
{
    Q_ASSERT(context);
    // An empty URL answers with a null image, queued just like a cached one.
    if (url.isEmpty()) {
        deliverLater(context, done, QImage());
        return;
    }
    HttpClient::shared()->get(
        QUrl(url), context,
        [url, shape = std::move(shape), done](const QByteArray &body) {
            // A body that does not decode gives a null image, which is neither shaped nor cached
            // but is still passed to done; a failed request also answers with a null image.
            QImage image = QImage::fromData(body);
            if (!image.isNull() && shape)
                image = shape(image);
            // The cache file is written before done runs, and a failed write is ignored.
            if (!image.isNull())
                writePng(image, AppConfig::imageCachePath(url));
            done(image);
        },
        [done](const HttpError &) { done(QImage()); });
}

// Paints the image into `target` on a transparent, premultiplied ARGB canvas of `size`, with
// smooth scaling. A null canvas, as an empty size gives, is returned unpainted.
QImage drawn(const QSize &size, const QImage &image, const QRectF &target)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    return result;
}

// Copies a width by height rectangle centred on the image; a 200 by 100 image cut to 100 by 100
// starts at x 50.
QImage centredCrop(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    return image.copy((image.width() - width) / 2, (image.height() - height) / 2, width, height);
}

// NSScanner-like: the leading hexadecimal digits of the pair, 0 when there are none.
int hexComponent(QStringView pair)
{
    // Stops at the first character that is not a hex digit: "1G" gives 1 and "G1" gives 0. Only
    // upper-case digits match, which the caller ensures by upper-casing first.
    int value = 0;
    for (const QChar c : pair) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}
} // namespace

namespace {
// The member's password is kept so a screen can check the old one again, but never in the
// clear: every write of the record stores its hash.
QVariantMap withHashedPassword(QVariantMap record)
{
    // A value that PasswordHash::isHash already recognises is kept as it is, so storing the record
    // again does not hash the hash.
    const QString key = QStringLiteral("passWord");
    if (record.contains(key)) {
        const QString password = record.value(key).toString();
        if (!PasswordHash::isHash(password))
            record.insert(key, PasswordHash::make(password));
    }
    return record;
}
} // namespace

// Whoever names the member (the profile cache) hears of every change of the record.
bool AppConfig::storeUserInfo(const QVariant &record)
{
    // The notification is posted even when storing failed.
    const bool stored = store(kUserInfo, record);
    NotificationCenter::defaultCenter()->postNotification(kUserInfoChanged);
    return stored;
}

bool AppConfig::saveUserInfo(const QVariantMap &userInfo)
{
    // An empty map stores an invalid QVariant rather than an empty map.
    return storeUserInfo(userInfo.isEmpty() ? QVariant() : QVariant(withHashedPassword(userInfo)));
}

// Merges the entries over the stored record, the entries winning on shared keys. With no entries
// it only synchronizes and posts no notification.
bool AppConfig::modifyUserInfoByDic(const QVariantMap &entries)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    if (entries.isEmpty())
        return defaults->synchronize();
    QVariantMap record = getUserInfo();
    if (record.isEmpty())
        record = entries;
    else
        record.insert(entries);
    return storeUserInfo(withHashedPassword(record));
}

QVariantMap AppConfig::getUserInfo()
{
    return UserDefaults::standardUserDefaults()->dictionaryForKey(kUserInfo);
}

QVariant AppConfig::getUserInfoByKey(const QString &key)
{
    const QVariant value = getUserInfo().value(key);
    return isNothing(value) ? QVariant() : value;
}

bool AppConfig::removeUserInfo()
{
    return storeUserInfo(QVariant());
}

bool AppConfig::saveVersion(const QVariant &version)
{
    return storeSomething(QStringLiteral("Version"), version);
}

// Gives an empty, non-null string when no version is stored.
QString AppConfig::getVersion()
{
    const QString version = UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("Version"));
    return version.isNull() ? QStringLiteral("") : version;
}

bool AppConfig::saveHomePageData(const QVariant &data)
{
    return storeSomething(QStringLiteral("HomePageData"), data);
}

QVariant AppConfig::getHomePageData()
{
    return stored(QStringLiteral("HomePageData"));
}

bool AppConfig::saveCurrentCity(const QVariant &city)
{
    return storeSomething(QStringLiteral("CurrentCity"), city);
}

QVariant AppConfig::getCurrentCity()
{
    return stored(QStringLiteral("CurrentCity"));
}

bool AppConfig::saveLastUserName(const QVariant &name)
{
    return storeSomething(QStringLiteral("lastLogin_loginName"), name);
}

QVariant AppConfig::getLastUserName()
{
    return stored(QStringLiteral("lastLogin_loginName"));
}

bool AppConfig::saveSystemMessageNum(const QVariant &value, const QString &user)
{
    // The user name is appended to the key, so each user keeps a separate count.
    return storeSomething(Format::string(QStringLiteral("SystemMessageNum_%@"), user), value);
}

QVariant AppConfig::getSystemMessageNum(const QString &user)
{
    return stored(Format::string(QStringLiteral("SystemMessageNum_%@"), user));
}

QVariant AppConfig::getStringByUserConfigInfo(const QString &key)
{
    // The same lookup as the other configuration getters; the name does not restrict the type
    // returned.
    return userConfigInfoValue(key);
}

QVariant AppConfig::getStringByToolList(const QString &key)
{
    return userConfigInfoValue(key);
}

QVariant AppConfig::getArrayByUserConfigInfo(const QString &key)
{
    return userConfigInfoValue(key);
}

QVariant AppConfig::getDictionaryByUserConfigInfo(const QString &key)
{
    const QVariant value = userConfigInfoValue(key);
    // Unlike the other getters, this one treats an empty map or list as nothing.
    const bool empty = (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty())
        || (value.typeId() == QMetaType::QVariantList && value.toList().isEmpty());
    return empty ? QVariant() : value;
}

bool AppConfig::setArrayByUserConfigInfo(const QString &key, const QVariant &value)
{
    // Secrets are never written to the list in clear.
    if (key.isEmpty() || isNothing(value) || isSecret(key))
        return false;
    // If opening, writing or committing fails, QSaveFile leaves the existing file untouched.
    QSaveFile file(userConfigInfoPath());
    const QJsonObject entry{{key, QJsonValue::fromVariant(value)}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entry).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        qDebug().noquote() << QStringLiteral("＝＝读取配置文件出错");
        return false;
    }
    return true;
}

QString AppConfig::userConfigInfoPath()
{
    const QString &path = userConfigInfoOverride();
    // A non-empty override wins over the bundled resource path.
    return path.isEmpty() ? AppPaths::resourcePath(QStringLiteral("UserConfigInfo"), QStringLiteral("json")) : path;
}

void AppConfig::setUserConfigInfoPath(const QString &path)
{
    userConfigInfoOverride() = path;
}

QString AppConfig::imageCachePath(const QString &url)
{
    if (url.isEmpty())
        return {};
    // Named by the whole URL, so two pictures that share a file name ("a/1/head.png",
    // "b/2/head.png") keep two files, and no URL names a file outside the folder. The
    // extension stays when it is a plain one.
    static const QRegularExpression plainExtension(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    // ".../head.png" gives the URL's SHA-1 hex with ".png" appended. A name with no dot, or with
    // an extension over five characters or containing other characters, gives the bare hash.
    const QString name = QUrl(url).path().section(QLatin1Char('/'), -1);
    const QString extension = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1) : QString();
    QString file = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    if (plainExtension.match(extension).hasMatch())
        file += QLatin1Char('.') + extension;
    return AppPaths::documentsPath() + QLatin1Char('/') + file;
}

QImage AppConfig::getImageExsit(const QString &url)
{
    // Gives a null image when nothing is cached or the file does not decode.
    const QString path = imageCachePath(url);
    return path.isEmpty() ? QImage() : QImage(path);
}

void AppConfig::getImageByURL(const QString &url, QObject *context, ImageHandler done)
{
    download(url, context, {}, std::move(done));
}

void AppConfig::getImageByURL(const QString &url, int width, int height, QObject *context, ImageHandler done)
{
    // The clipped result is what gets cached under the URL, so a later getImageExsit returns the
    // clipped image, not the original.
    download(
        url, context, [width, height](const QImage &image) { return clippingImage(image, width, height); },
        std::move(done));
}

void AppConfig::getImageByURLAndExsit(const QString &url, QObject *context, ImageHandler done)
{
    // A cached file answers without a request, still queued on the context.
    const QImage cached = getImageExsit(url);
    if (cached.isNull())
        getImageByURL(url, context, std::move(done));
    else
        deliverLater(context, done, cached);
}

QImage AppConfig::imageByScalingAndCroppingForSize(const QSize &target, const QImage &image)
{
    QImage result;
    if (!image.isNull() && !target.isEmpty()) {
        if (image.size() == target) {
            result = drawn(target, image, QRectF(QPointF(0, 0), target));
        } else {
            // Scales by the larger factor so the image covers the target, then centres the
            // overflow. A 200 by 100 image into 100 by 100 gives factors 0.5 and 1, so a factor of
            // 1, a 200 by 100 drawing and an x origin of -50.
            const qreal widthFactor = qreal(target.width()) / image.width();
            const qreal heightFactor = qreal(target.height()) / image.height();
            const qreal factor = std::max(widthFactor, heightFactor);
            const QSizeF scaled(image.width() * factor, image.height() * factor);
            QPointF origin(0, 0);
            if (widthFactor > heightFactor)
                origin.setY((target.height() - scaled.height()) / 2);
            else if (widthFactor < heightFactor)
                origin.setX((target.width() - scaled.width()) / 2);
            result = drawn(target, image, QRectF(origin, scaled));
        }
    }
    if (result.isNull())
        qDebug().noquote() << QStringLiteral("could not scale image");
    return result;
}

QImage AppConfig::imageWithImage(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Stretches the image to `size` without keeping its proportions.
    return drawn(size, image, QRectF(QPointF(0, 0), size));
}

QImage AppConfig::clippingImage(const QImage &image, int width, int height)
{
    // Crops a centred rectangle no larger than the image, without scaling.
    return centredCrop(image, std::min(width, image.width()), std::min(height, image.height()));
}

QImage AppConfig::clippingMaxImage(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    // Compare width / height ratios without division.
    if (qint64(image.width()) * height > qint64(image.height()) * width)
        return centredCrop(image, qRound(qreal(image.height()) * width / height), image.height());
    return centredCrop(image, image.width(), qRound(qreal(image.width()) * height / width));
}

QColor AppConfig::colorWithHexString(const QString &text)
{
    return colorWithHexString(text, 1.0);
}

QColor AppConfig::colorWithHexString(const QString &text, double alpha)
{
    // Needs exactly six characters after an optional "0X" and then an optional "#"; anything else
    // gives transparent. A pair that starts with a non-hex character counts as 0, and alpha is
    // clamped to 0 to 1.
    QString hex = text.trimmed().toUpper();
    if (hex.size() < 6)
        return QColor(Qt::transparent);
    if (hex.startsWith(QLatin1String("0X")))
        hex.remove(0, 2);
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() != 6)
        return QColor(Qt::transparent);
    const QStringView digits(hex);
    return QColor::fromRgbF(hexComponent(digits.mid(0, 2)) / 255.0f, hexComponent(digits.mid(2, 2)) / 255.0f,
                            hexComponent(digits.mid(4, 2)) / 255.0f, float(qBound(0.0, alpha, 1.0)));
}

QVariant AppConfig::dictionaryWithJsonString(const QVariant &text)
{
    // Both this name and ArrayWithJsonString call parseJson, so either gives a map or a list
    // according to what the text holds.
    return parseJson(text);
}

QVariant AppConfig::ArrayWithJsonString(const QVariant &text)
{
    return parseJson(text);
}

QString AppConfig::dictionaryToJson(const QVariantMap &dictionary)
{
    // A map holding any value that cannot become JSON gives an empty string rather than partial
    // output.
    if (!isJsonRepresentable(dictionary))
        return {};
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Indented));
}

QString AppConfig::arrayToJson(const QVariantList &array)
{
    if (!isJsonRepresentable(array))
        return {};
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(array)).toJson(QJsonDocument::Indented));
}
