#pragma once

#include "platform/ui/ViewController.h"

class QPushButton;
class QScrollArea;

// The first-launch guide: three full-screen pictures; a button on the last hands over to the
// root switch. It marks itself seen as soon as it loads, so it never comes back.
class StartController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QScrollArea *scrollView() const { return _scrollView; }
    QPushButton *startButton() const { return m_button; }

    void toLoginPage();

protected:
    void viewDidLoad() override;

private:
    QScrollArea *_scrollView = nullptr;
    QPushButton *m_button = nullptr;
};
