#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The member's small stored values: a JSON file in the library folder, written atomically
// on each synchronise. Values are JSON kinds (text, number, boolean, map, list).
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Reads the store at `filePath`, or the default file under AppPaths::libraryPath().
    explicit UserDefaults(const QString &filePath = {}, QObject *parent = nullptr);

    static UserDefaults *standardUserDefaults();
    static void resetStandardUserDefaults();

    QVariant objectForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    bool contains(const QString &key) const;

    // An invalid value removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Writes the whole store; false when the file cannot be written.
    bool synchronize();

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QVariantMap m_values;
};
