/*
 * Opens and closes the SQLite store once so that the file is created; nothing is written to it.
 */
#include "platform/kits/LocalObjectStore.h"

#include "platform/foundation/AppPaths.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

QString LocalObjectStore::storePath()
{
    return AppPaths::documentsPath() + QStringLiteral("/Velmora.sqlite");
}

bool LocalObjectStore::saveContext(QString *error)
{
    // A fresh connection name for each call keeps calls from clashing over Qt's named connections.
    const QString connection = QStringLiteral("velmora-object-store-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(storePath());
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().text();
        // Nothing is ever changed in it, so there is nothing to write.
        db.close();
    }
    // The database handle is out of scope by now, as removeDatabase requires.
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
