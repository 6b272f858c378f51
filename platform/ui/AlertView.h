#pragma once

#include "platform/ui/ButtonOverlay.h"

class QLabel;
class QLineEdit;

// A centred alert: title, message, buttons in the classic index order (the cancel button is
// index 0 when there is one, the others follow), optionally a text field.
class AlertView : public ButtonOverlay {
    Q_OBJECT
public:
    enum class Style { Default, SecureTextInput, PlainTextInput };

    AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    int addButtonWithTitle(const QString &title);

    Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    QLineEdit *textFieldAtIndex(int index) const;

    void show();

protected:
    void arrange() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_panel;
    QLabel *m_title;
    QLabel *m_message;
    QLineEdit *m_field = nullptr;
    Style m_style = Style::Default;
};
