/*
 * Checks the chat's emoji conversions in both directions. Each of the 35 face-panel characters
 * maps to one bracketed text code and back, and mixed text round-trips. Text with no known face,
 * or with a malformed code, passes through unchanged, and non-string input to
 * convertToSystemEmoticons gives an empty but non-null string. It also checks that the
 * EmojiEmoticons accessors return the 0x1F600–0x1F64F block in code-point order, and that
 * Emoji::emojiWithCode builds a character from a code point. Each data-driven slot reads the rows
 * its matching _data slot adds, and the helper u builds the one-character strings they compare
 * against.
 */
#include "chat/ConvertToCommonEmoticonsHelper.h"
#include "chat/Emoji.h"
#include "chat/EmojiEmoticons.h"

#include <QTest>

namespace {
// Builds a one-character string from a code point. Every face used here lies above 0xFFFF, so the
// result holds a surrogate pair and has size 2, e.g. u(0x1F60A).
QString u(char32_t codePoint)
{
    // The count of 1 reads exactly the one char32_t, so no terminating zero is needed.
    return QString::fromUcs4(&codePoint, 1);
}
} // namespace

// The faces and the emoji codes other members' apps read.
class TestEmoji : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row carries the face's position in the list below as its index, and faceCodeTable
    // expects Emoji::allEmoji() to hold that face at the same index, so the list must keep the
    // panel's order.
    void faceCodeTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<QString>("code");

        // 35 pairs of code point and text code; the count must match the size that faceCodeTable
        // checks.
        const QList<QPair<uint, QString>> table = {
            {0x1F60A, "[):]"}, {0x1F603, "[:D]"}, {0x1F609, "[;)]"}, {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
            {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"}, {0x1F616, "[:s]"}, {0x1F633, "[:$]"}, {0x1F61E, "[:(]"},
            {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"}, {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
            {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
            {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
            {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F60D, "[({)]"},
            {0x1F61A, "[(})]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
        };
        // Rows are tagged by index and code, e.g. "0 [):]", so a failure names the exact pair.
        for (int i = 0; i < table.size(); ++i)
            QTest::addRow("%d %s", i, qPrintable(table[i].second)) << i << table[i].first << table[i].second;
    }

    // face -> code -> face, at the face panel's index.
    void faceCodeTable()
    {
        QFETCH(int, index);
        QFETCH(uint, codePoint);
        QFETCH(QString, code);
        const QString face = u(codePoint);
        // Repeated in every row, so adding or removing a panel face fails each row, not just one.
        QCOMPARE(Emoji::allEmoji().size(), 35);
        QCOMPARE(Emoji::allEmoji().at(index), face);
        // Confirms the face really is two UTF-16 units, so the conversions below are exercised on
        // surrogate pairs.
        QCOMPARE(face.size(), 2); // outside the Basic Multilingual Plane
        // Face to code and code back to face must both hold for this pair.
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(face), code);
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(code), face);
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("faces");
        QTest::addColumn<QString>("codes");

        // Text before a face is kept as it stands; only the face is replaced.
        QTest::newRow("hi and a thumb") << "hi" + u(0x1F44D) << "hi[(D)]";
        // Two faces with nothing between them: each must become its own code, and "[:D][:D]" must
        // split back at the first closing bracket.
        QTest::newRow("two in a row") << u(0x1F603) + u(0x1F603) << "[:D][:D]";
        QTest::newRow("between letters") << "a" + u(0x1F60B) + "b" << "a[:p]b";
        // Text with non-Latin characters, a space and digits but no face must come back unchanged
        // in both directions.
        QTest::newRow("plain text") << "打牌 3缺1" << "打牌 3缺1";
        // Line breaks between faces survive both directions.
        QTest::newRow("with line breaks") << u(0x1F60A) + "\n" + u(0x1F342) << "[):]\n[(W)]";
    }

    // Both directions run on each row's pair, so converting back must restore the exact original
    // string.
    void conversions()
    {
        QFETCH(QString, faces);
        QFETCH(QString, codes);
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(faces), codes);
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(codes), faces);
    }

    void unchangedTexts_data()
    {
        QTest::addColumn<QString>("text");

        // Codes are matched case-sensitively: "[:d]" is not the table's "[:D]".
        QTest::newRow("code with a small d stays") << "[:d]";
        // A code without its closing bracket is not converted, so the letter after it is not
        // swallowed into a code.
        QTest::newRow("code without its closing bracket") << "a[:pb";
        // The first and last code points of the emoticon block, neither of them in the face table,
        // so the common conversion leaves them as characters.
        QTest::newRow("emoji outside the table") << u(0x1F600) + u(0x1F64F);
    }

    // Each text must come out of both conversions exactly as it went in.
    void unchangedTexts()
    {
        QFETCH(QString, text);
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text), text);
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(text), text);
    }

    // convertToSystemEmoticons is called here with a null QString, an invalid QVariant and an int;
    // each of them yields an empty string.
    void systemEmoticonsOfNonTexts()
    {
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QString()), QString(""));
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QVariant()), QString(""));
        QCOMPARE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(42), QString(""));
        // QCOMPARE treats a null and an empty QString as equal, so this separate check is what
        // requires a non-null result for the int argument.
        QVERIFY(!ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(42).isNull());
    }

    void emoticonsBlockInCodePointOrder()
    {
        // Accessors listed in ascending code-point order; the one at position i is compared
        // against expected[i] below.
        const QList<QString (*)()> operations = {
            &EmojiEmoticons::grinningFace,
            &EmojiEmoticons::grinningFaceWithSmilingEyes,
            &EmojiEmoticons::faceWithTearsOfJoy,
            &EmojiEmoticons::smilingFaceWithOpenMouth,
            &EmojiEmoticons::smilingFaceWithOpenMouthAndSmilingEyes,
            &EmojiEmoticons::smilingFaceWithOpenMouthAndColdSweat,
            &EmojiEmoticons::smilingFaceWithOpenMouthAndTightlyClosedEyes,
            &EmojiEmoticons::smilingFaceWithHalo,
            &EmojiEmoticons::smilingFaceWithHorns,
            &EmojiEmoticons::winkingFace,
            &EmojiEmoticons::smilingFaceWithSmilingEyes,
            &EmojiEmoticons::faceSavouringDeliciousFood,
            &EmojiEmoticons::relievedFace,
            &EmojiEmoticons::smilingFaceWithHeartShapedEyes,
            &EmojiEmoticons::smilingFaceWithSunglasses,
            &EmojiEmoticons::smirkingFace,
            &EmojiEmoticons::neutralFace,
            &EmojiEmoticons::expressionlessFace,
            &EmojiEmoticons::unamusedFace,
            &EmojiEmoticons::faceWithColdSweat,
            &EmojiEmoticons::pensiveFace,
            &EmojiEmoticons::confusedFace,
            &EmojiEmoticons::confoundedFace,
            &EmojiEmoticons::kissingFace,
            &EmojiEmoticons::faceThrowingAKiss,
            &EmojiEmoticons::kissingFaceWithSmilingEyes,
            &EmojiEmoticons::kissingFaceWithClosedEyes,
            &EmojiEmoticons::faceWithStuckOutTongue,
            &EmojiEmoticons::faceWithStuckOutTongueAndWinkingEye,
            &EmojiEmoticons::faceWithStuckOutTongueAndTightlyClosedEyes,
            &EmojiEmoticons::disappointedFace,
            &EmojiEmoticons::worriedFace,
            &EmojiEmoticons::angryFace,
            &EmojiEmoticons::poutingFace,
            &EmojiEmoticons::cryingFace,
            &EmojiEmoticons::perseveringFace,
            &EmojiEmoticons::faceWithLookOfTriumph,
            &EmojiEmoticons::disappointedButRelievedFace,
            &EmojiEmoticons::frowningFaceWithOpenMouth,
            &EmojiEmoticons::anguishedFace,
            &EmojiEmoticons::fearfulFace,
            &EmojiEmoticons::wearyFace,
            &EmojiEmoticons::sleepyFace,
            &EmojiEmoticons::tiredFace,
            &EmojiEmoticons::grimacingFace,
            &EmojiEmoticons::loudlyCryingFace,
            &EmojiEmoticons::faceWithOpenMouth,
            &EmojiEmoticons::hushedFace,
            &EmojiEmoticons::faceWithOpenMouthAndColdSweat,
            &EmojiEmoticons::faceScreamingInFear,
            &EmojiEmoticons::astonishedFace,
            &EmojiEmoticons::flushedFace,
            &EmojiEmoticons::sleepingFace,
            &EmojiEmoticons::dizzyFace,
            &EmojiEmoticons::faceWithoutMouth,
            &EmojiEmoticons::faceWithMedicalMask,
            &EmojiEmoticons::grinningCatFaceWithSmilingEyes,
            &EmojiEmoticons::catFaceWithTearsOfJoy,
            &EmojiEmoticons::smilingCatFaceWithOpenMouth,
            &EmojiEmoticons::smilingCatFaceWithHeartShapedEyes,
            &EmojiEmoticons::catFaceWithWrySmile,
            &EmojiEmoticons::kissingCatFaceWithClosedEyes,
            &EmojiEmoticons::poutingCatFace,
            &EmojiEmoticons::cryingCatFace,
            &EmojiEmoticons::wearyCatFace,
            &EmojiEmoticons::faceWithNoGoodGesture,
            &EmojiEmoticons::faceWithOkGesture,
            &EmojiEmoticons::personBowingDeeply,
            &EmojiEmoticons::seeNoEvilMonkey,
            &EmojiEmoticons::hearNoEvilMonkey,
            &EmojiEmoticons::speakNoEvilMonkey,
            &EmojiEmoticons::happyPersonRaisingOneHand,
            &EmojiEmoticons::personRaisingBothHandsInCelebration,
            &EmojiEmoticons::personFrowning,
            &EmojiEmoticons::personWithPoutingFace,
            &EmojiEmoticons::personWithFoldedHands
        };
        // 0x1F600–0x1F64F spans 80 code points; leaving out 0x1F641–0x1F644 leaves 76.
        QCOMPARE(operations.size(), 76);
        QList<uint> expected;
        // Builds the expected code points, skipping the four from 0x1F641 to 0x1F644 that have no
        // accessor in the list.
        for (uint c = 0x1F600; c <= 0x1F64F; ++c)
            if (c < 0x1F641 || c > 0x1F644)
                expected.append(c);
        // Comparing the UCS-4 form requires exactly one code point per accessor, so a wrong or
        // split character gives a different list.
        for (int i = 0; i < operations.size(); ++i)
            QCOMPARE(operations[i]().toUcs4(), QList<uint> {expected[i]});
        // Spot checks against literal values, independent of the expected list. Index 6 is
        // 0x1F606, and seeNoEvilMonkey, at index 68 past the gap, is 0x1F648.
        QCOMPARE(EmojiEmoticons::smilingFaceWithOpenMouthAndTightlyClosedEyes(), u(0x1F606));
        QCOMPARE(EmojiEmoticons::seeNoEvilMonkey(), u(0x1F648));
    }

    void emojiWithCode()
    {
        // The result is compared against a UTF-8 byte literal, so this check does not go through
        // u.
        QCOMPARE(Emoji::emojiWithCode(0x1F60A), QString::fromUtf8("\xF0\x9F\x98\x8A"));
        // 0x10000, the first code point above the Basic Multilingual Plane, comes back as exactly
        // that one code point.
        QCOMPARE(Emoji::emojiWithCode(0x10000).toUcs4(), QList<uint> {0x10000});
    }
};

// No window is shown in these tests, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestEmoji)
#include "tst_emoji.moc"
