/*
 * Shows the push options form as a menu list below a bar with back and save buttons. The form adds
 * its own rows and reloads its values through `refreshPushOptions`, and saving has the form write
 * them before the page closes.
 */
#include "unlinked/PushNotificationViewController.h"

#include "core/FormStyle.h"
#include "core/MenuRow.h"
#include "core/PushOptionsForm.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationItem.h"

#include <QVBoxLayout>

PushNotificationViewController::PushNotificationViewController(QObject *parent)
    : ViewController(parent)
    , m_form(new PushOptionsForm(this))
{
}

void PushNotificationViewController::viewDidLoad()
{
    setTitle(Localization::text("title.apnsSetting"));
    // Leaving by the back button drops the working copy.
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { popToScreenBelow(1); });
    navigationItem()->setLeftBarButtonItem(back);
    auto *save = new BarButtonItem(Localization::text("save"));
    save->setAction(this, [this] { savePushOptions(); });
    navigationItem()->setRightBarButtonItem(save);
    FormStyle::setBackground(view(), Qt::white);

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("pushTable"));
    // The form puts its rows into the list before the list joins the layout.
    m_form->addRows(m_tableView);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);
    // Values are loaded once, when the view is built.
    refreshPushOptions();
}

void PushNotificationViewController::refreshPushOptions()
{
    m_form->refresh();
}

void PushNotificationViewController::savePushOptions()
{
    m_form->save();
    // The page closes only after the form has saved.
    popToScreenBelow(1);
}
