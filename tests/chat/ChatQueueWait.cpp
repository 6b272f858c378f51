/*
 * Each round sends posted events, processes pending ones and asks every ChatViewController below
 * the navigation whether its queue is idle. The 50-round minimum counts from the start, not from
 * the first idle round, and busy rounds sleep 1 ms.
 */
#include "tests/chat/ChatQueueWait.h"

#include "chat/ChatViewController.h"
#include "platform/ui/NavigationController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void waitForChatQueues(NavigationController *navigation)
{
    QElapsedTimer waited;
    waited.start();
    for (int round = 0;; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        bool busy = false;
        for (ChatViewController *chat : navigation->findChildren<ChatViewController *>())
            busy = busy || !chat->isMessageQueueIdle();
        if ((!busy && round >= 50) || waited.elapsed() > 5000)
            return;
        if (busy)
            QThread::msleep(1);
    }
}
