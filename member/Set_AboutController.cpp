/*
 * Shows the app's emblem at 80 by 80, its name followed by the running bundle version, and two
 * white rows under them. The website row pushes the website screen through the screen directory.
 * The back button pops one screen, the same as backPage.
 */
#include "member/Set_AboutController.h"

#include "core/FormStyle.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Set_AboutController::viewDidLoad()
{
    setTitle(QStringLiteral("关于Velmora"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    m_headImage = new PlainLabel(view());
    m_headImage->setObjectName(QStringLiteral("headImage"));
    m_headImage->setPixmap(ImageLibrary::named(QStringLiteral("60x2"), QSize(80, 80)));
    m_headImage->setAlignment(Qt::AlignCenter);
    // The title is "Velmora", a space, then the application's bundle version. It is read once,
    // when the view loads.
    m_headName = new PlainLabel(QStringLiteral("Velmora %1").arg(Application::sharedApplication()->bundleVersion()), view());
    m_headName->setObjectName(QStringLiteral("headName"));
    m_headName->setAlignment(Qt::AlignCenter);
    m_headName->setStyleSheet(QStringLiteral("color: #454545; font-size: 17px;"));

    // Both rows share one look: 50 high, white, with left-aligned text 15 in from the edge. Only
    // the title and the object name differ, and the object name is how each row can be found by
    // name.
    auto button = [this](const QString &title, const QString &name) {
        auto *b = new QPushButton(title, view());
        b->setObjectName(name);
        b->setFixedHeight(50);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #454545; font-size: 16px; border: none;"
                                        " text-align: left; padding-left: 15px; }"));
        return b;
    };
    QPushButton *website = button(QStringLiteral("官方网站"), QStringLiteral("websiteButton"));
    QPushButton *account = button(QStringLiteral("官方公众号"), QStringLiteral("accountButton"));
    connect(website, &QPushButton::clicked, this, &Set_AboutController::gwButtonClick);
    connect(account, &QPushButton::clicked, this, &Set_AboutController::gzhButtonClick);

    auto *column = new QVBoxLayout(view());
    // The emblem starts 40 from the top; the extra 30 of spacing sets the two rows apart from the
    // name above them.
    column->setContentsMargins(0, 40, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_headImage);
    column->addWidget(m_headName);
    column->addSpacing(30);
    column->addWidget(website);
    column->addWidget(account);
    column->addStretch();
}

void Set_AboutController::gwButtonClick()
{
    // The screen directory is handed this screen's navigation controller and builds the website
    // screen from Screen::Website.
    ScreenDirectory::push(navigationController(), Screen::Website{});
}

void Set_AboutController::backPage()
{
    // Pops one screen, as the back button does.
    popToScreenBelow(1);
}
