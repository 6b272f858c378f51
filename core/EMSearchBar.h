#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The search bar of the searchable lists: a white rounded field inset 8 points in a grey
// band, and a cancel button shown on demand at its right end.
class EMSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit EMSearchBar(QWidget *parent = nullptr);

    // Makes `page` a white column headed by this bar, at the lists' height with the "search"
    // placeholder; answers the column for what goes below.
    QVBoxLayout *headColumnOf(QWidget *page);

    // A band of kHeight in a layout: its field and button are placed by hand, which gives a
    // layout no height to go by.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLineEdit *textField() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }

    QString text() const;
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    void setBackgroundColor(const QColor &color);

    bool showsCancelButton() const;
    void setShowsCancelButton(bool shows, bool animated = false);
    void setCancelButtonTitle(const QString &title);
    // Gives up the keyboard.
    void resignFirstResponder();

Q_SIGNALS:
    void textDidChange(const QString &text);
    void textDidBeginEditing();
    void textDidEndEditing();
    void searchButtonClicked();
    void cancelButtonClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_field;
    QPushButton *m_cancel;
};
