/*
 * Keeps a key-value map in memory, loaded from a JSON file at construction. The setters change
 * only the map, and synchronize writes the whole map back. The shared store is made with the
 * default path on first use, and resetStandardUserDefaults drops it along with any changes not yet
 * synchronized.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath.isEmpty() ? AppPaths::libraryPath() + QStringLiteral("/UserDefaults.json") : filePath)
{
    QFile file(m_filePath);
    // A missing file, bad JSON or a top level that is not an object all leave the map empty.
    if (file.open(QIODevice::ReadOnly))
        m_values = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

UserDefaults *UserDefaults::standardUserDefaults()
{
    return SharedInstance<UserDefaults>::holder().get();
}

void UserDefaults::resetStandardUserDefaults()
{
    SharedInstance<UserDefaults>::holder().reset();
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return m_values.value(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = m_values.value(key);
    // A value with no string form, such as a map, gives an empty string rather than converted
    // text.
    return value.canConvert<QString>() ? value.toString() : QString();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return m_values.value(key).toBool();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return m_values.value(key).toMap();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid() || value.isNull())
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

void UserDefaults::setBool(bool value, const QString &key)
{
    m_values.insert(key, value);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    m_values.remove(key);
}

bool UserDefaults::synchronize()
{
    // QSaveFile writes to a temporary file and commit replaces the old file only on success, so a
    // failed write leaves the previous store intact.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject::fromVariantMap(m_values)).toJson(QJsonDocument::Compact));
    return file.commit();
}
