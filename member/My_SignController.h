/*
 * The signature editor is the text-field editor with its starting value held in m_sign, which the
 * profile page sets before pushing it.
 */
#pragma once

#include "member/My_TextFieldEditor.h"

// "个性签名": the member's signature, sent under "signed".
class My_SignController : public My_TextFieldEditor {
    Q_OBJECT
public:
    explicit My_SignController(QObject *parent = nullptr);

    QString sign() const { return m_sign; }
    void setSign(const QString &sign) { m_sign = sign; }

protected:
    QString currentValue() const override { return m_sign; }

private:
    QString m_sign;
};
