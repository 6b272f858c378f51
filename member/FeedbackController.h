#pragma once

#include "core/EMTextView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

// "意见反馈": a free-text opinion sent to the app server.
class FeedbackController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    EMTextView *feedBack() const { return m_feedBack; }
    // What the member wrote; empty while the hint shows.
    QString opinionText() const;
    // "提交": one opinion at a time while its answer is out.
    void submitButtonClick();
    void backPage();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<EMTextView> m_feedBack;
    bool m_sending = false;
};
