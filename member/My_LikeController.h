#pragma once

#include "member/My_TextFieldEditor.h"

// "喜好牌类": the member's favourite card types as free text, sent under "playIds".
class My_LikeController : public My_TextFieldEditor {
    Q_OBJECT
public:
    explicit My_LikeController(QObject *parent = nullptr);

    QString like() const { return m_like; }
    void setLike(const QString &like) { m_like = like; }

protected:
    QString currentValue() const override { return m_like; }

private:
    QString m_like;
};
