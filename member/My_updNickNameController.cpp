/*
 * The nickname editor page has one clearable line field, prefilled with m_nickNameStr, and a 完成
 * button. Its handler sends the text under "memberName" for the profile's nickname row, with its
 * own success notice.
 */
#include "member/My_updNickNameController.h"

#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "member/My_UserInfoController.h"

#include <QLineEdit>
#include <QVBoxLayout>

void My_updNickNameController::viewDidLoad()
{
    setUpEditor(QStringLiteral("修改昵称"));
    setSubmitItem(QStringLiteral("完成"), [this] { completeMethod(); });
    QWidget *panel = FormStyle::makePanel(view());
    panel->setFixedHeight(50);
    m_nickname = FormStyle::makeField(QStringLiteral("请输入昵称"), panel);
    m_nickname->setObjectName(QStringLiteral("nickname"));
    m_nickname->setClearButtonEnabled(true);
    // m_nickNameStr is read only here, so it must be set before the view loads to appear in the
    // field.
    m_nickname->setText(m_nickNameStr);
    auto *row = new QVBoxLayout(panel);
    row->setContentsMargins(20, 3, 20, 3);
    row->addWidget(m_nickname);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 30, 0, 0);
    column->addWidget(panel);
    column->addStretch();
}

void My_updNickNameController::completeMethod()
{
    if (!m_nickname)
        return;
    // Only a completely empty field is refused. The text is not trimmed, so a field holding only
    // spaces is sent as it is.
    if (m_nickname->text().isEmpty()) {
        NoticeHUD::showError(QStringLiteral("请输入昵称"));
        return;
    }
    submit(QStringLiteral("memberName"), m_nickname->text(), QStringLiteral("昵称修改成功"),
           My_UserInfoController::NicknameRow);
}
