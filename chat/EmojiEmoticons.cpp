/*
 * Gives each face its text by code point, and builds the face panel's list from the code table
 * EmojiCodes supplies. allEmoticons walks that table in order and turns each codePoint into text
 * through Emoji::emojiWithCode, which hands it to EmojiCodes::face. The named accessors take the
 * same path with a fixed code point. Emoji::allEmoji returns allEmoticons, so the two classes call
 * each other without looping, and the panel's order is the table's.
 */
#include "chat/EmojiEmoticons.h"

#include "chat/Emoji.h"
#include "platform/text/EmojiCodes.h"

std::span<const EmojiEmoticons::FaceCode> EmojiEmoticons::faceCodes()
{
    // Passes EmojiCodes' table on with no filtering or reordering, so the panel lists exactly that
    // table's faces, in its order and count.
    return EmojiCodes::faceCodes();
}

QStringList EmojiEmoticons::allEmoticons()
{
    QStringList faces;
    // Each entry's codePoint takes the same path as the named accessors; an empty table gives an
    // empty list.
    for (const FaceCode &face : faceCodes())
        faces.append(Emoji::emojiWithCode(face.codePoint));
    return faces;
}

// Each accessor builds its text anew through emojiWithCode and never reads the face table, so a
// named face need not appear in allEmoticons. The code points here run one apart, from 0x1F600
// through 0x1F640.
QString EmojiEmoticons::grinningFace() { return Emoji::emojiWithCode(0x1F600); }
QString EmojiEmoticons::grinningFaceWithSmilingEyes() { return Emoji::emojiWithCode(0x1F601); }
QString EmojiEmoticons::faceWithTearsOfJoy() { return Emoji::emojiWithCode(0x1F602); }
QString EmojiEmoticons::smilingFaceWithOpenMouth() { return Emoji::emojiWithCode(0x1F603); }
QString EmojiEmoticons::smilingFaceWithOpenMouthAndSmilingEyes() { return Emoji::emojiWithCode(0x1F604); }
QString EmojiEmoticons::smilingFaceWithOpenMouthAndColdSweat() { return Emoji::emojiWithCode(0x1F605); }
QString EmojiEmoticons::smilingFaceWithOpenMouthAndTightlyClosedEyes() { return Emoji::emojiWithCode(0x1F606); }
QString EmojiEmoticons::smilingFaceWithHalo() { return Emoji::emojiWithCode(0x1F607); }
QString EmojiEmoticons::smilingFaceWithHorns() { return Emoji::emojiWithCode(0x1F608); }
QString EmojiEmoticons::winkingFace() { return Emoji::emojiWithCode(0x1F609); }
QString EmojiEmoticons::smilingFaceWithSmilingEyes() { return Emoji::emojiWithCode(0x1F60A); }
QString EmojiEmoticons::faceSavouringDeliciousFood() { return Emoji::emojiWithCode(0x1F60B); }
QString EmojiEmoticons::relievedFace() { return Emoji::emojiWithCode(0x1F60C); }
QString EmojiEmoticons::smilingFaceWithHeartShapedEyes() { return Emoji::emojiWithCode(0x1F60D); }
QString EmojiEmoticons::smilingFaceWithSunglasses() { return Emoji::emojiWithCode(0x1F60E); }
QString EmojiEmoticons::smirkingFace() { return Emoji::emojiWithCode(0x1F60F); }
QString EmojiEmoticons::neutralFace() { return Emoji::emojiWithCode(0x1F610); }
QString EmojiEmoticons::expressionlessFace() { return Emoji::emojiWithCode(0x1F611); }
QString EmojiEmoticons::unamusedFace() { return Emoji::emojiWithCode(0x1F612); }
QString EmojiEmoticons::faceWithColdSweat() { return Emoji::emojiWithCode(0x1F613); }
QString EmojiEmoticons::pensiveFace() { return Emoji::emojiWithCode(0x1F614); }
QString EmojiEmoticons::confusedFace() { return Emoji::emojiWithCode(0x1F615); }
QString EmojiEmoticons::confoundedFace() { return Emoji::emojiWithCode(0x1F616); }
QString EmojiEmoticons::kissingFace() { return Emoji::emojiWithCode(0x1F617); }
QString EmojiEmoticons::faceThrowingAKiss() { return Emoji::emojiWithCode(0x1F618); }
QString EmojiEmoticons::kissingFaceWithSmilingEyes() { return Emoji::emojiWithCode(0x1F619); }
QString EmojiEmoticons::kissingFaceWithClosedEyes() { return Emoji::emojiWithCode(0x1F61A); }
QString EmojiEmoticons::faceWithStuckOutTongue() { return Emoji::emojiWithCode(0x1F61B); }
QString EmojiEmoticons::faceWithStuckOutTongueAndWinkingEye() { return Emoji::emojiWithCode(0x1F61C); }
QString EmojiEmoticons::faceWithStuckOutTongueAndTightlyClosedEyes() { return Emoji::emojiWithCode(0x1F61D); }
QString EmojiEmoticons::disappointedFace() { return Emoji::emojiWithCode(0x1F61E); }
QString EmojiEmoticons::worriedFace() { return Emoji::emojiWithCode(0x1F61F); }
QString EmojiEmoticons::angryFace() { return Emoji::emojiWithCode(0x1F620); }
QString EmojiEmoticons::poutingFace() { return Emoji::emojiWithCode(0x1F621); }
QString EmojiEmoticons::cryingFace() { return Emoji::emojiWithCode(0x1F622); }
QString EmojiEmoticons::perseveringFace() { return Emoji::emojiWithCode(0x1F623); }
QString EmojiEmoticons::faceWithLookOfTriumph() { return Emoji::emojiWithCode(0x1F624); }
QString EmojiEmoticons::disappointedButRelievedFace() { return Emoji::emojiWithCode(0x1F625); }
QString EmojiEmoticons::frowningFaceWithOpenMouth() { return Emoji::emojiWithCode(0x1F626); }
QString EmojiEmoticons::anguishedFace() { return Emoji::emojiWithCode(0x1F627); }
QString EmojiEmoticons::fearfulFace() { return Emoji::emojiWithCode(0x1F628); }
QString EmojiEmoticons::wearyFace() { return Emoji::emojiWithCode(0x1F629); }
QString EmojiEmoticons::sleepyFace() { return Emoji::emojiWithCode(0x1F62A); }
QString EmojiEmoticons::tiredFace() { return Emoji::emojiWithCode(0x1F62B); }
QString EmojiEmoticons::grimacingFace() { return Emoji::emojiWithCode(0x1F62C); }
QString EmojiEmoticons::loudlyCryingFace() { return Emoji::emojiWithCode(0x1F62D); }
QString EmojiEmoticons::faceWithOpenMouth() { return Emoji::emojiWithCode(0x1F62E); }
QString EmojiEmoticons::hushedFace() { return Emoji::emojiWithCode(0x1F62F); }
QString EmojiEmoticons::faceWithOpenMouthAndColdSweat() { return Emoji::emojiWithCode(0x1F630); }
QString EmojiEmoticons::faceScreamingInFear() { return Emoji::emojiWithCode(0x1F631); }
QString EmojiEmoticons::astonishedFace() { return Emoji::emojiWithCode(0x1F632); }
QString EmojiEmoticons::flushedFace() { return Emoji::emojiWithCode(0x1F633); }
QString EmojiEmoticons::sleepingFace() { return Emoji::emojiWithCode(0x1F634); }
QString EmojiEmoticons::dizzyFace() { return Emoji::emojiWithCode(0x1F635); }
QString EmojiEmoticons::faceWithoutMouth() { return Emoji::emojiWithCode(0x1F636); }
QString EmojiEmoticons::faceWithMedicalMask() { return Emoji::emojiWithCode(0x1F637); }
QString EmojiEmoticons::grinningCatFaceWithSmilingEyes() { return Emoji::emojiWithCode(0x1F638); }
QString EmojiEmoticons::catFaceWithTearsOfJoy() { return Emoji::emojiWithCode(0x1F639); }
QString EmojiEmoticons::smilingCatFaceWithOpenMouth() { return Emoji::emojiWithCode(0x1F63A); }
QString EmojiEmoticons::smilingCatFaceWithHeartShapedEyes() { return Emoji::emojiWithCode(0x1F63B); }
QString EmojiEmoticons::catFaceWithWrySmile() { return Emoji::emojiWithCode(0x1F63C); }
QString EmojiEmoticons::kissingCatFaceWithClosedEyes() { return Emoji::emojiWithCode(0x1F63D); }
QString EmojiEmoticons::poutingCatFace() { return Emoji::emojiWithCode(0x1F63E); }
QString EmojiEmoticons::cryingCatFace() { return Emoji::emojiWithCode(0x1F63F); }
QString EmojiEmoticons::wearyCatFace() { return Emoji::emojiWithCode(0x1F640); }
// The code points skip 0x1F641 to 0x1F644; this last block runs from 0x1F645 to 0x1F64F, making 76
// accessors in all.
QString EmojiEmoticons::faceWithNoGoodGesture() { return Emoji::emojiWithCode(0x1F645); }
QString EmojiEmoticons::faceWithOkGesture() { return Emoji::emojiWithCode(0x1F646); }
QString EmojiEmoticons::personBowingDeeply() { return Emoji::emojiWithCode(0x1F647); }
QString EmojiEmoticons::seeNoEvilMonkey() { return Emoji::emojiWithCode(0x1F648); }
QString EmojiEmoticons::hearNoEvilMonkey() { return Emoji::emojiWithCode(0x1F649); }
QString EmojiEmoticons::speakNoEvilMonkey() { return Emoji::emojiWithCode(0x1F64A); }
QString EmojiEmoticons::happyPersonRaisingOneHand() { return Emoji::emojiWithCode(0x1F64B); }
QString EmojiEmoticons::personRaisingBothHandsInCelebration() { return Emoji::emojiWithCode(0x1F64C); }
QString EmojiEmoticons::personFrowning() { return Emoji::emojiWithCode(0x1F64D); }
QString EmojiEmoticons::personWithPoutingFace() { return Emoji::emojiWithCode(0x1F64E); }
QString EmojiEmoticons::personWithFoldedHands() { return Emoji::emojiWithCode(0x1F64F); }
