#pragma once

#include <QString>

// The local object store the app prepares at termination: model "Velmora", SQLite file
// "Velmora.sqlite" in the documents folder. It holds no entity; opening it creates the file.
class LocalObjectStore {
public:
    static QString storePath();
    // Opens (creating the empty store on first use) and saves; false with `error` on failure.
    static bool saveContext(QString *error);
};
