#pragma once

#include "platform/foundation/Localization.h"

#include <QString>

// A failure of the voice layer: a code the chat screen acts on and, as its domain, the
// localised text of a key, which is what the member may be shown.
struct VoiceError {
    int code = 0;
    QString domain;

    static VoiceError make(int code, const char *key) { return {code, Localization::text(key)}; }

    // The codes the voice layer reports.
    static constexpr int RecordTooShort = -100;
    static constexpr int NoPlayableCopy = -101;
    static constexpr int RecordStopping = -102;
    static constexpr int RecordNotBegun = -103;
    static constexpr int NotFound = 1010;
    static constexpr int InitFailed = 1036;
    static constexpr int PlayFailed = 1038;
};
