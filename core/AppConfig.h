#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The app-wide helper: the stored member record and small values, lookups in the read-only
// "UserConfigInfo" list, the image cache, image scaling and cropping, colours from hex text
// and JSON text to and from maps and lists. Class operations only; it keeps no state of its
// own (everything lives in the user defaults or in files).
//
// "Nothing" is an invalid QVariant, an empty map for record lookups, a null QImage.
class AppConfig {
public:
    AppConfig() = delete;

    // Member record ("UserInfo"). Each write posts kUserInfoChanged (no object).
    static inline const QString kUserInfoChanged = QStringLiteral("UserInfoChanged");
    static bool saveUserInfo(const QVariantMap &userInfo);  // empty map removes the record
    static bool modifyUserInfoByDic(const QVariantMap &entries);
    static QVariantMap getUserInfo();
    static QVariant getUserInfoByKey(const QString &key);
    static bool removeUserInfo();

    // Small values.
    static bool saveVersion(const QVariant &version);
    static QString getVersion();  // "" when unset
    static bool saveHomePageData(const QVariant &data);
    static QVariant getHomePageData();
    static bool saveCurrentCity(const QVariant &city);
    static QVariant getCurrentCity();
    static bool saveLastUserName(const QVariant &name);
    static QVariant getLastUserName();
    static bool saveSystemMessageNum(const QVariant &value, const QString &user);  // saveSystemMessageNum:withUser:
    static QVariant getSystemMessageNum(const QString &user);

    // "UserConfigInfo". The payment settings among its keys are secrets read from the build
    // settings under the same keys.
    static QVariant getStringByUserConfigInfo(const QString &key);
    static QVariant getStringByToolList(const QString &key);
    static QVariant getArrayByUserConfigInfo(const QString &key);
    static QVariant getDictionaryByUserConfigInfo(const QString &key);
    static bool setArrayByUserConfigInfo(const QString &key, const QVariant &value);  // setArrayByUserConfigInfo:withValue:
    // Where the list is read from; tests point it at a file of their own.
    static QString userConfigInfoPath();
    static void setUserConfigInfoPath(const QString &path);

    // Image cache: files in the documents folder named by a hash of the whole URL, keeping the
    // extension of its file name.
    static QString imageCachePath(const QString &url);
    static QImage getImageExsit(const QString &url);
    using ImageHandler = std::function<void(const QImage &image)>;
    // Downloads (never reads the cache first), caches as PNG and hands the image to `done`
    // on the main thread while `context` lives; a null image on failure, cache untouched.
    static void getImageByURL(const QString &url, QObject *context, ImageHandler done);
    static void getImageByURL(const QString &url, int width, int height, QObject *context, ImageHandler done);  // getImageByURL:withW:withH:
    static void getImageByURLAndExsit(const QString &url, QObject *context, ImageHandler done);

    // Images.
    static QImage imageByScalingAndCroppingForSize(const QSize &target, const QImage &image);  // ...ForSize:withImage:
    static QImage imageWithImage(const QImage &image, const QSize &size);  // imageWithImage:scaledToSize:
    static QImage clippingImage(const QImage &image, int width, int height);  // clippingImage:withWidth:withHeight:
    static QImage clippingMaxImage(const QImage &image, int width, int height);

    // Colours.
    static QColor colorWithHexString(const QString &text);
    static QColor colorWithHexString(const QString &text, double alpha);

    // JSON.
    static QVariant dictionaryWithJsonString(const QVariant &text);
    static QVariant ArrayWithJsonString(const QVariant &text);
    static QString dictionaryToJson(const QVariantMap &dictionary);  // null QString on a writer error
    static QString arrayToJson(const QVariantList &array);

private:
    static bool storeUserInfo(const QVariant &record);
};
