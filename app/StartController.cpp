/*
 * Builds the first-launch guide and records "firstLaunch" in the user defaults as it loads. Three
 * full-screen pictures sit side by side in one scroll area that pages by the screen width. A
 * transparent button over the last picture posts "loginStateChange" with false, and whoever
 * listens for that notification switches away from the guide.
 */
#include "app/StartController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kPages = 3;
}

void StartController::viewDidLoad()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setBool(true, QStringLiteral("firstLaunch"));
    defaults->synchronize();

    // Built at the screen's own size, which it has from the start (a root screen's is its
    // window's, which never changes).
    QWidget *root = view();
    const QSize screen = root->size();
    const int w = screen.width();
    const int h = screen.height();

    _scrollView = new QScrollArea(root);
    _scrollView->setObjectName(QStringLiteral("guideScrollView"));
    _scrollView->setFrameShape(QFrame::NoFrame);
    _scrollView->setStyleSheet(QStringLiteral("background: red;"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_scrollView);

    auto *content = new QWidget;
    // The content is three screens wide: a 320×568 screen gives 960×568, and page i starts at x =
    // i × 320.
    content->setFixedSize(w * kPages, h);
    for (int page = 0; page < kPages; ++page) {
        auto *image = new PlainLabel(content);
        image->setObjectName(QStringLiteral("welcome%1").arg(page + 1));
        image->setGeometry(page * w, 0, w, h);
        image->setScaledContents(true);
        image->setPixmap(ImageLibrary::named(QStringLiteral("welcome%1").arg(page + 1), QSize(w, h)));
    }
    m_button = new QPushButton(content);
    m_button->setObjectName(QStringLiteral("toLoginPage"));
    m_button->setFlat(true);
    m_button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The button lies on the third page (x offset 2 × w) with 50 px margins at each side. Its
    // height and its distance from the bottom are scaled from a 568-high design: for h = 568 it is
    // 50 high and its top is 80 above the bottom edge.
    m_button->setGeometry(2 * w + 50, h - 80 * h / 568, w - 100, 50 * h / 568);
    connect(m_button, &QPushButton::clicked, this, &StartController::toLoginPage);
    _scrollView->setWidget(content);

    // Paging by the screen width makes each swipe stop on a whole picture, never between two.
    TouchScrolling::enablePaging(_scrollView, w);
}

void StartController::toLoginPage()
{
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), false);
}
