/*
 * Configures the text-field editor for favourite card types: title, hint, key "playIds", success
 * message and the profile row LikeRow it reports to.
 */
#include "member/My_LikeController.h"

#include "member/My_UserInfoController.h"

My_LikeController::My_LikeController(QObject *parent)
    : My_TextFieldEditor({QStringLiteral("喜好牌类"), QStringLiteral("请输入喜好牌类"), QStringLiteral("playIds"),
                          QStringLiteral("修改成功"), My_UserInfoController::LikeRow},
                         parent)
{
}
