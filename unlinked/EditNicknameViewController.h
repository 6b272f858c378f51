#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The nickname shown in the member's push notifications: a field, a save button and a tip
// that turns red while there is text. A click anywhere outside the field closes the keyboard.
class EditNicknameViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kWidth = 290;

    explicit EditNicknameViewController(QObject *parent = nullptr);

    void textFieldDidChange();
    void doSave();

    QLineEdit *nickTextField() const { return m_nickTextField; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *tipLabel() const { return m_tipLabel; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_nickTextField;
    QPointer<QPushButton> m_saveButton;
    QPointer<QLabel> m_tipLabel;
};
