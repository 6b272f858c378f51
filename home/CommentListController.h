#pragma once

#include "core/ServerPageController.h"

// "评论详情": the members' comments on a teacher or a card hall, the app server's page at the
// path the opener gives. No native controls but the back item, no waiting indicator, and no
// messages: "json:" links are refused unread.
class CommentListController : public ServerPageController {
    Q_OBJECT
public:
    explicit CommentListController(QObject *parent = nullptr);

    // The page's path below ServerBaseURL with its query attached; set before the push.
    QString commentUrl() const { return m_commentUrl; }
    void setCommentUrl(const QString &commentUrl) { m_commentUrl = commentUrl; }

protected:
    void viewDidLoad() override;

private:
    QString m_commentUrl;
};
