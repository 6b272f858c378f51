#pragma once

#include "chat/EMChatBaseBubbleView.h"

#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QUrl>

// A text message: the text with its emoji, at most 200 wide, lines broken between any two
// characters; links show blue and underlined, and a tap on one posts its URL. A robot's menu
// shows its title and one line per choice, and a tap on a line posts that line's text.
class EMChatTextBubbleView : public EMChatBaseBubbleView {
    Q_OBJECT
public:
    // A tappable part of the text: a link (url set) or a robot menu line (text set).
    struct TappableRange {
        int location = 0;
        int length = 0;
        QUrl url;
        QString text;
        // Every character of the range counts, the first one too.
        bool holds(int index) const { return index >= location && index < location + length; }
    };

    explicit EMChatTextBubbleView(QWidget *parent = nullptr);

    void setModel(const MessageModelPtr &model) override;
    QSize sizeThatFits(const QSize &size) const override;
    // The measured text (a robot menu's text for a menu message) plus the insets, no minimum.
    static double heightForBubbleWithObject(const MessageModel &model);

    // The font `text` is drawn in: faces in colour where it holds any.
    static QFont textLabelFont(const QString &text);
    static double lineSpacing() { return 0; }
    // Character wrapping.
    static int textLabelLineBreakModel() { return 1; }
    // The text's box at the bubble's 200-point width.
    static QSize measuredTextSize(const QString &text);
    // The links of `text`: "http://", "https://" and "www." forms only.
    static QList<TappableRange> linkMatches(const QString &text);

    QList<TappableRange> urlMatches() const { return m_ranges; }
    // The character under `point` (bubble coordinates); -1 off the text.
    int characterIndexAtPoint(const QPoint &point) const;
    // Where a character is drawn (bubble coordinates); empty when out of range.
    QRect characterRect(int index) const;
    // The colour and underline a character is drawn with.
    QTextCharFormat formatAt(int index) const;

protected:
    void bubbleViewPressed(const QPoint &point) override;
    void layoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the model's content with these ranges tappable.
    void showText(const QList<TappableRange> &ranges);
    void layoutText();

    QList<TappableRange> m_ranges;
    QTextLayout m_layout;
};
