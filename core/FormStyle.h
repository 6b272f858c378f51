#pragma once

#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QBoxLayout;
class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class ViewController;

// The pieces every form of the app is made of: borderless fields, the action buttons, the thin
// separator line.
class FormStyle {
public:
    // The app's body text, in pixels at the app's scale: a form's captions and its fields.
    static constexpr int kBodyTextPixels = 15;
    // Gives `widget` the body text: its size, whatever the desktop's default font is, drawn in
    // the fonts fields draw in, so that a caption and its field stand on one line.
    static void setBodyText(QWidget *widget);
    // A borderless field in the body text size.
    static QLineEdit *makeField(const QString &placeholder, QWidget *parent);
    // A page's action button: its white title reads in the size of the page's other titles,
    // on `background`, corners rounded by `radius`. Every full-width button is made here, so
    // none falls back to the desktop's small default font.
    static QPushButton *makeActionButton(const QString &title, const QColor &background, int radius, QWidget *parent);
    // The action button in the app's green, paler while disabled.
    static QPushButton *makeGreenButton(const QString &title, int radius, QWidget *parent);
    static QLabel *makeLine(QWidget *parent);
    // Gives `field` the keyboard of `hints` and, for digits (ImhDigitsOnly) or a phone number
    // (ImhDialableCharactersOnly), takes only what that keyboard types: a desktop keyboard has
    // letters too.
    static void setKeyboard(QLineEdit *field, Qt::InputMethodHints hints);
    // The colour of a label's or a field's text.
    static void setTextColor(QWidget *widget, const QColor &colour);
    // Fills `widget` with `colour` behind its children.
    static void setBackground(QWidget *widget, const QColor &colour);
    // The screen's look: its background colour and the "fanhui" back button running `back`.
    static void setUpScreen(ViewController *screen, const QString &background, std::function<void()> back);
    // The white panel the fields of a form stand on.
    static QWidget *makePanel(QWidget *parent);
    // The vertical, frameless scroll view ("scrollView") a long form page sits in; its content
    // follows its width, and it scrolls by a finger's drag (TouchScrolling).
    static QScrollArea *makeScrollView(QWidget *parent);
    // Colours the captions: plain labels directly inside the blocks of `body` (not subclasses,
    // which carry values).
    static void colorCaptions(QWidget *body, const QColor &colour);
    // Adds `parts` to `blocks`, a separator line between each two.
    static void stackWithLines(QBoxLayout *blocks, QWidget *lineParent, std::initializer_list<QWidget *> parts);
    // Lays out `row` (which has no layout yet) as a form row that opens a picker: `caption`
    // from x `captionLeft`, `value` (what was picked, shown only) from x `valueLeft` to the
    // arrow "right_jt" 15 from the right end, all centred on one line. One transparent button
    // over the whole row, the caption included, takes every tap; it is returned.
    static QPushButton *layOutPickerRow(QWidget *row, QWidget *caption, QWidget *value, int captionLeft, int valueLeft);
    // The same line with `end` (a choice's tick, say) `endInset` from the right end in place of
    // the arrow; `value` may be null. The returned button over the whole row takes every tap.
    static QPushButton *layOutTappableRow(QWidget *row, QWidget *caption, QWidget *value, QWidget *end, int captionLeft,
                                          int valueLeft, int endInset);
    // The disclosure arrow "right_jt" inside `button`, `rightInset` in from its right end
    // whatever its width; taps pass through it to the button.
    static QLabel *addArrowAtRightEnd(QAbstractButton *button, int rightInset);
    // A form page: `content` over a bar holding `button`, as booking forms end.
    static void layOutWithBottomButton(QWidget *view, QWidget *content, QPushButton *button);
};
