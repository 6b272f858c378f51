#pragma once

#include "core/BaseTableViewCell.h"

#include <QPointer>

class QPushButton;
class AddFriendViewController;

// The found member's row: avatar, name and an add button that asks the screen to send the
// request for this row's member.
class AddFriendCell : public BaseTableViewCell {
    Q_OBJECT
public:
    explicit AddFriendCell(QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_addButton; }
    // The member this row asks, by messaging user name.
    QString loginName() const { return m_loginName; }
    void setLoginName(const QString &loginName) { m_loginName = loginName; }
    void setAddFriendCellDelegate(AddFriendViewController *delegate) { m_delegate = delegate; }
    void addfriend();

protected:
    void resizeEvent(QResizeEvent *event) override;
    int textRightInset() const override { return 80; }

private:
    QPushButton *m_addButton;
    QString m_loginName;
    QPointer<AddFriendViewController> m_delegate;
};
