/*
 * Holds the starting nickname, which the profile page sets before pushing the page, and the field
 * that viewDidLoad builds. The QPointer becomes null if the field is destroyed, and completeMethod
 * checks for that before reading it.
 */
#pragma once

#include "member/My_FieldEditorController.h"

#include <QLineEdit>
#include <QPointer>

// "修改昵称": the nickname, sent as typed (blanks included) under "memberName".
class My_updNickNameController : public My_FieldEditorController {
    Q_OBJECT
public:
    using My_FieldEditorController::My_FieldEditorController;

    QString nickNameStr() const { return m_nickNameStr; }
    void setNickNameStr(const QString &nickName) { m_nickNameStr = nickName; }
    QLineEdit *nickname() const { return m_nickname; }
    // "完成".
    void completeMethod();

protected:
    void viewDidLoad() override;

private:
    QString m_nickNameStr;
    QPointer<QLineEdit> m_nickname;
};
