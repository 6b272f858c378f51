#pragma once

#include "platform/text/EmojiCodes.h"

#include <QString>
#include <QStringList>

#include <span>

// The 35 faces of the face panel and the bracketed emoji codes they travel as in message
// texts ("[:D]"), as EmojiCodes keeps them. Also one operation per character of the Unicode
// Emoticons block (U+1F600 to U+1F640 and U+1F645 to U+1F64F), named after the character.
class EmojiEmoticons {
public:
    using FaceCode = EmojiCodes::FaceCode;
    // The 35 pairs in the face panel's order.
    static std::span<const FaceCode> faceCodes();
    // The 35 faces in that order.
    static QStringList allEmoticons();

    static QString grinningFace(); // U+1F600
    static QString grinningFaceWithSmilingEyes(); // U+1F601
    static QString faceWithTearsOfJoy(); // U+1F602
    static QString smilingFaceWithOpenMouth(); // U+1F603
    static QString smilingFaceWithOpenMouthAndSmilingEyes(); // U+1F604
    static QString smilingFaceWithOpenMouthAndColdSweat(); // U+1F605
    static QString smilingFaceWithOpenMouthAndTightlyClosedEyes(); // U+1F606
    static QString smilingFaceWithHalo(); // U+1F607
    static QString smilingFaceWithHorns(); // U+1F608
    static QString winkingFace(); // U+1F609
    static QString smilingFaceWithSmilingEyes(); // U+1F60A
    static QString faceSavouringDeliciousFood(); // U+1F60B
    static QString relievedFace(); // U+1F60C
    static QString smilingFaceWithHeartShapedEyes(); // U+1F60D
    static QString smilingFaceWithSunglasses(); // U+1F60E
    static QString smirkingFace(); // U+1F60F
    static QString neutralFace(); // U+1F610
    static QString expressionlessFace(); // U+1F611
    static QString unamusedFace(); // U+1F612
    static QString faceWithColdSweat(); // U+1F613
    static QString pensiveFace(); // U+1F614
    static QString confusedFace(); // U+1F615
    static QString confoundedFace(); // U+1F616
    static QString kissingFace(); // U+1F617
    static QString faceThrowingAKiss(); // U+1F618
    static QString kissingFaceWithSmilingEyes(); // U+1F619
    static QString kissingFaceWithClosedEyes(); // U+1F61A
    static QString faceWithStuckOutTongue(); // U+1F61B
    static QString faceWithStuckOutTongueAndWinkingEye(); // U+1F61C
    static QString faceWithStuckOutTongueAndTightlyClosedEyes(); // U+1F61D
    static QString disappointedFace(); // U+1F61E
    static QString worriedFace(); // U+1F61F
    static QString angryFace(); // U+1F620
    static QString poutingFace(); // U+1F621
    static QString cryingFace(); // U+1F622
    static QString perseveringFace(); // U+1F623
    static QString faceWithLookOfTriumph(); // U+1F624
    static QString disappointedButRelievedFace(); // U+1F625
    static QString frowningFaceWithOpenMouth(); // U+1F626
    static QString anguishedFace(); // U+1F627
    static QString fearfulFace(); // U+1F628
    static QString wearyFace(); // U+1F629
    static QString sleepyFace(); // U+1F62A
    static QString tiredFace(); // U+1F62B
    static QString grimacingFace(); // U+1F62C
    static QString loudlyCryingFace(); // U+1F62D
    static QString faceWithOpenMouth(); // U+1F62E
    static QString hushedFace(); // U+1F62F
    static QString faceWithOpenMouthAndColdSweat(); // U+1F630
    static QString faceScreamingInFear(); // U+1F631
    static QString astonishedFace(); // U+1F632
    static QString flushedFace(); // U+1F633
    static QString sleepingFace(); // U+1F634
    static QString dizzyFace(); // U+1F635
    static QString faceWithoutMouth(); // U+1F636
    static QString faceWithMedicalMask(); // U+1F637
    static QString grinningCatFaceWithSmilingEyes(); // U+1F638
    static QString catFaceWithTearsOfJoy(); // U+1F639
    static QString smilingCatFaceWithOpenMouth(); // U+1F63A
    static QString smilingCatFaceWithHeartShapedEyes(); // U+1F63B
    static QString catFaceWithWrySmile(); // U+1F63C
    static QString kissingCatFaceWithClosedEyes(); // U+1F63D
    static QString poutingCatFace(); // U+1F63E
    static QString cryingCatFace(); // U+1F63F
    static QString wearyCatFace(); // U+1F640
    static QString faceWithNoGoodGesture(); // U+1F645
    static QString faceWithOkGesture(); // U+1F646
    static QString personBowingDeeply(); // U+1F647
    static QString seeNoEvilMonkey(); // U+1F648
    static QString hearNoEvilMonkey(); // U+1F649
    static QString speakNoEvilMonkey(); // U+1F64A
    static QString happyPersonRaisingOneHand(); // U+1F64B
    static QString personRaisingBothHandsInCelebration(); // U+1F64C
    static QString personFrowning(); // U+1F64D
    static QString personWithPoutingFace(); // U+1F64E
    static QString personWithFoldedHands(); // U+1F64F
};
