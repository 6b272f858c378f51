#pragma once

#include "platform/ui/PlainLabel.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Text as the screens measure and draw it: the system font at a pixel size, lines broken
// between any two characters.
class TextLayout {
public:
    static QFont systemFont(int pixels, bool bold = false);
    // `font` drawing faces (emoji) in colour, as the face panel shows them, wherever members'
    // text is typed or shown: the desktop's Chinese face comes first, which draws no faces of
    // its own (the default Latin face draws them as black outlines), then the colour emoji
    // face, then the font's own families for anything else.
    static QFont withColourEmoji(QFont font);
    // The platform's default font, as a phone's table row draws its text: 17 points at the
    // app's scale, faces in colour.
    static QFont rowFont();
    // Whether `text` holds a face (an emoji).
    static bool hasEmoji(const QString &text);
    // The height `text` takes at `width` with lines broken anywhere, no limit on lines.
    static int wrappedHeight(const QString &text, const QFont &font, int width);
    // The box `text` fills at `width` with lines broken anywhere: its widest line and its height.
    static QSize wrappedSize(const QString &text, const QFont &font, int width);
    // `words` as one text whose lines break between them only, wherever it is drawn wrapped at
    // words (a label's word wrap): Chinese breaks between any two characters, so "二维码" could
    // end one line with "二维". The words' characters are joined by U+2060 WORD JOINER.
    static QString keptWhole(std::initializer_list<QStringView> words);
    // The lines `text` takes at `width` wrapped at words, as a label draws them, without joiners.
    static QStringList wordWrappedLines(const QString &text, const QFont &font, int width);
    static constexpr QChar kWordJoiner{0x2060};
};

// A label that breaks its lines between any two characters, exactly as wrappedHeight measures.
// Its lines start at its top left unless its alignment says otherwise (a one-line value centred
// on its row's caption).
class WrapAnywhereLabel : public PlainLabel {
    Q_OBJECT
public:
    explicit WrapAnywhereLabel(QWidget *parent = nullptr);
    explicit WrapAnywhereLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
