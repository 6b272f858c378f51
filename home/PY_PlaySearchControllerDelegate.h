#pragma once

#include <QVariantMap>

// Receives the play the member tapped in the play-type picker.
class PY_PlaySearchControllerDelegate {
public:
    virtual ~PY_PlaySearchControllerDelegate() = default;
    // The play's record as the server sent it ("id", "name", and whatever else it holds).
    virtual void callBackPlaySearchController(const QVariantMap &play) = 0;
};
