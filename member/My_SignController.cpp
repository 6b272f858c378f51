/*
 * Fills in the shared text-field editor for the signature: its title, hint, key "signed", success
 * notice and profile row.
 */
#include "member/My_SignController.h"

#include "member/My_UserInfoController.h"

My_SignController::My_SignController(QObject *parent)
    : My_TextFieldEditor({QStringLiteral("个性签名"), QStringLiteral("请输入个性签名"), QStringLiteral("signed"),
                          QStringLiteral("修改成功"), My_UserInfoController::SignatureRow},
                         parent)
{
}
