/*
 * A page with a fixed title, a grey background and a back button that pops it off the navigation
 * stack.
 */
#include "contacts/SystemMessageController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QWidget>

void SystemMessageController::viewDidLoad()
{
    // The title is a literal, not read through Localization as the other pages' titles are.
    setTitle(QStringLiteral("系统消息"));
    view()->setStyleSheet(QStringLiteral("background: #ececec;"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);
}

void SystemMessageController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
