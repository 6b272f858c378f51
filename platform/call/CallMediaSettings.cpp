/*
 * Builds the call's media settings from the build settings, keeping each default that a setting
 * leaves out or gives an unusable value for.
 */
#include "platform/call/CallMediaSettings.h"

#include "platform/foundation/BuildSettings.h"

CallMediaSettings CallMediaSettings::fromBuildSettings()
{
    CallMediaSettings settings;
    const QStringList sources = BuildSettings::value(QStringLiteral("CallTestSources"))
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Entries are trimmed, so "audio, video" turns on both; unknown entries are ignored, and a
    // repeated one changes nothing.
    for (const QString &source : sources) {
        settings.testAudio = settings.testAudio || source.trimmed() == QLatin1String("audio");
        settings.testVideo = settings.testVideo || source.trimmed() == QLatin1String("video");
    }
    bool ok = false;
    // A tone that is not a number or lies outside 20 to 20000 Hz (say "15") leaves the 440 Hz
    // default.
    const int tone = BuildSettings::value(QStringLiteral("CallTestTone")).toInt(&ok);
    if (ok && tone >= 20 && tone <= 20000)
        settings.testToneHz = tone;
    // Only exactly "1" turns relaying on; "true" or "yes" leave it off.
    settings.relayOnly = BuildSettings::value(QStringLiteral("CallRelayOnly")) == QLatin1String("1");
    for (const QString &address :
         BuildSettings::value(QStringLiteral("CallLocalAddresses")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        settings.localAddresses.append(address.trimmed());
    return settings;
}
