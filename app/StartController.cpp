#include "app/StartController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

namespace {
constexpr int kPages = 3;
}

void StartController::viewDidLoad()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setBool(true, QStringLiteral("firstLaunch"));
    defaults->synchronize();

    QWidget *root = view();
    const QSize screen = Window::mainScreenSize();
    const int w = screen.width();
    const int h = screen.height();

    _scrollView = new QScrollArea(root);
    _scrollView->setObjectName(QStringLiteral("guideScrollView"));
    _scrollView->setFrameShape(QFrame::NoFrame);
    _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollView->setStyleSheet(QStringLiteral("background: red;"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_scrollView);

    auto *content = new QWidget;
    content->setFixedSize(w * kPages, h);
    for (int page = 0; page < kPages; ++page) {
        auto *image = new QLabel(content);
        image->setObjectName(QStringLiteral("welcome%1").arg(page + 1));
        image->setGeometry(page * w, 0, w, h);
        image->setScaledContents(true);
        image->setPixmap(ImageLibrary::named(QStringLiteral("welcome%1").arg(page + 1), QSize(w, h)));
    }
    m_button = new QPushButton(content);
    m_button->setObjectName(QStringLiteral("toLoginPage"));
    m_button->setFlat(true);
    m_button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_button->setGeometry(2 * w + 50, h - 80 * h / 568, w - 100, 50 * h / 568);
    connect(m_button, &QPushButton::clicked, this, &StartController::toLoginPage);
    _scrollView->setWidget(content);

    // Paging: a drag settles on a whole page, with no bounce past the ends.
    QScroller::grabGesture(_scrollView->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(_scrollView->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
    scroller->setSnapPositionsX(0, w);
}

void StartController::toLoginPage()
{
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), false);
}
