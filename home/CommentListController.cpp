/*
 * Sets the "评论详情" title and loads the app server's page at the path given before the push.
 */
#include "home/CommentListController.h"

#include "core/ServerPageURL.h"

CommentListController::CommentListController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::RefuseMessages, parent)
{
}

void CommentListController::viewDidLoad()
{
    setUpPage(QStringLiteral("评论详情"), true);
    loadPage(ServerPageURL::pathForm(m_commentUrl), false);
}
