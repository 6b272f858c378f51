#pragma once

#include <QColor>
#include <QPlainTextEdit>

// A multi-line text view that shows a grey placeholder while it is empty and not being
// edited. The placeholder is real text in the placeholder colour: the view shows it exactly
// when its text equals the placeholder and its colour is the placeholder colour, so text the
// member typed that happens to read like the placeholder is still the member's. The view
// takes the focus only when tapped (or told to): a page that opens does not start an edit.
class EMTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EMTextView(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    // Shown at once when the view is empty and not being edited.
    void setPlaceholder(const QString &placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    // Recolours the placeholder when it is shown; otherwise takes effect at the next end of editing.
    void setPlaceholderColor(const QColor &color);

    // The colour of the member's text (black at first); also recolours what is shown now.
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_contentColor; }
    // The colour of what the view shows now.
    QColor displayedColor() const;

    // A non-empty text replaces the content in the content colour; an empty one changes nothing.
    void setText(const QString &text);
    // Empty while the placeholder is shown.
    QString text() const;
    bool isShowingPlaceholder() const;

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void beginEditing();
    void endEditing();
    void setDisplayedColor(const QColor &color);

    QString m_placeholder;
    QColor m_placeholderColor;
    QColor m_contentColor;
    // What the view draws its text in; a style sheet polishing the view resets the palette.
    QColor m_displayedColor;
};
