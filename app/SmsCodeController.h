#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QVBoxLayout;
class Timer;

// A form screen that asks the app server to text a code to a phone number: the registration
// and password-reset screens. An answer may carry the code itself, for the screen to compare with
// what the member types, so the answer is never logged. A code button stays locked for 60
// one-second ticks after a successful request.
class SmsCodeController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kCountdownTicks = 60;

    // Outlets shared by both forms.
    QLineEdit *username() const { return m_username; }
    QLineEdit *yzm() const { return m_yzm; }

    // Seconds left before a new code may be requested; 0 when the button is ready.
    int countdown() const { return m_countdown; }

    void yzmButtonClick();
    void backPage();

protected:
    explicit SmsCodeController(QObject *parent = nullptr);

    // For the form's viewDidLoad: the common look ("#ececec" background, the "fanhui" back
    // button) and the white form panel, whose rows start with the phone field, `line` and the
    // code field beside `codeButton`. The form adds its own rows to the returned layout and
    // places the panel (its parent widget).
    QVBoxLayout *setUpCodeForm(QPushButton *codeButton, QLabel *line);
    // The number the last code was sent to (empty before a code was sent), and the code the
    // server returned for it (empty when its answer carried none).
    QString sentNumber() const { return m_photoStr; }
    QString sentCode() const { return m_yzmStr; }

private:
    void timeChange();
    // The code button's title: the seconds left while counting.
    void showCountdown();

    QPointer<QLineEdit> m_username;
    QPointer<QLineEdit> m_yzm;
    QPointer<QPushButton> m_codeButton;
    int m_countdown = 0;
    Timer *m_timer;
    QString m_photoStr;
    QString m_yzmStr;
};
