/*
 * Builds one menu row per `Row` value, titled from `kTitleKeys`, and a footer with the logout
 * button. Four rows carry a switch made by `makeSwitch`, whose `toggled` signal calls the matching
 * change handler; the other rows open a screen through `didSelectRow`. The switches must exist
 * before the rows are built, because `switchOfRow` is asked for each row. Each `viewWillAppear`
 * resets the auto-login and use-IP switches from the messaging client without calling their
 * handlers.
 */
#include "unlinked/SettingsViewController.h"

#include "core/AppColours.h"
#include "core/FormStyle.h"
#include "core/MemberLogout.h"
#include "core/MenuRow.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "unlinked/BlackListViewController.h"
#include "unlinked/DebugViewController.h"
#include "unlinked/EditNicknameViewController.h"
#include "unlinked/PushNotificationViewController.h"
#include "unlinked/UserProfileEditViewController.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// User defaults key the use-IP choice is stored under.
const QString kUseIpKey = QStringLiteral("identifier_userip_enable");
// The call-information switch lives only in user defaults under this key; the messaging client is
// not told.
const QString kShowCallInfoKey = QStringLiteral("showCallInfo");

// One title key per `Row` value, in enum order; a row added to the enum needs its key at the same
// position here.
const char *const kTitleKeys[SettingsViewController::RowCount] = {
    "setting.autoLogin",   "title.apnsSetting",    "title.buddyBlock",
    "title.debug",         "setting.useIp",        "setting.deleteConWhenLeave",
    "setting.iospushname", "setting.showCallInfo", "setting.personalInfo",
};

// Each change is synchronized at once rather than left for a later write.
void storeBool(bool value, const QString &key)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setBool(value, key);
    defaults->synchronize();
}
} // namespace

void SettingsViewController::viewDidLoad()
{
    setTitle(Localization::text("title.setting"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { popToScreenBelow(1); });
    navigationItem()->setLeftBarButtonItem(back);
    FormStyle::setBackground(view(), QColor::fromRgbF(0.88f, 0.88f, 0.88f));

    MessagingClient *client = MessagingClient::shared();
    // Switches are made before the rows so that `switchOfRow` finds them in the loop below.
    m_autoLoginSwitch = makeSwitch("autoLoginSwitch", client->isAutoLoginEnabled(), &SettingsViewController::autoLoginChanged);
    m_ipSwitch = makeSwitch("ipSwitch", client->useIp(), &SettingsViewController::useIpChanged);
    m_delConversationSwitch = makeSwitch("delConversationSwitch", client->deletesConversationOnGroupLeave(),
                                         &SettingsViewController::delConversationChanged);
    // Read only here; `refreshConfig` does not reset this switch or the conversation one.
    m_showCallInfoSwitch = makeSwitch("showCallInfoSwitch", UserDefaults::standardUserDefaults()->boolForKey(kShowCallInfoKey),
                                      &SettingsViewController::showCallInfoChanged);

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("settingsTable"));
    for (int index = 0; index < RowCount; ++index) {
        // Rows are built in enum order, so the loop index equals the `Row` value `didSelectRow`
        // receives.
        auto *cell = new MenuRow(QString(), Localization::text(kTitleKeys[index]), kRowHeight);
        cell->setBottomLine(true, 15);
        // A switch row shows the switch instead of the disclosure indicator.
        if (QCheckBox *control = switchOfRow(index)) {
            cell->setShowsIndicator(false);
            cell->setAccessoryView(control);
        }
        // Switch rows get an action too; `didSelectRow` returns without pushing for them.
        cell->setAction(this, [this, index] { didSelectRow(index); });
        m_tableView->addRow(cell);
        m_rows.append(cell);
    }
    // The footer is added after the rows, so it sits below the last one.
    m_tableView->addWidget(makeFooterView());

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);
}

void SettingsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    refreshConfig();
}

QCheckBox *SettingsViewController::makeSwitch(const char *name, bool on, void (SettingsViewController::*changed)(bool))
{
    auto *control = new QCheckBox;
    control->setObjectName(QString::fromLatin1(name));
    control->setChecked(on);
    // The connection has `this` as context, so no handler runs once the controller is gone.
    connect(control, &QCheckBox::toggled, this, changed);
    return control;
}

QWidget *SettingsViewController::makeFooterView()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footerView"));
    footer->setFixedHeight(80);
    auto *line = new QWidget(footer);
    FormStyle::setBackground(line, Qt::lightGray);
    line->setFixedHeight(1);
    // The user name is filled in when the footer is built and is not updated afterwards.
    m_logoutButton = new QPushButton(
        Format::string(Localization::text("setting.loginUser"), MessagingClient::shared()->loginInfo().username), footer);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setFixedHeight(45);
    m_logoutButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; font-size: 16px; }")
                                      .arg(AppColours::logoutButton().name()));
    connect(m_logoutButton, &QPushButton::clicked, this, &SettingsViewController::logoutAction);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(10, 0, 10, 15);
    column->setSpacing(19);
    column->addWidget(line);
    column->addWidget(m_logoutButton);
    return footer;
}

MenuRow *SettingsViewController::row(int row) const
{
    // `value` gives nullptr for an index outside the built rows.
    return m_rows.value(row);
}

QCheckBox *SettingsViewController::switchOfRow(int row) const
{
    switch (row) {
    case AutoLoginRow:
        return m_autoLoginSwitch;
    case UseIpRow:
        return m_ipSwitch;
    case DeleteConversationRow:
        return m_delConversationSwitch;
    case ShowCallInfoRow:
        return m_showCallInfoSwitch;
    default:
        return nullptr;
    }
}

void SettingsViewController::refreshConfig()
{
    // Showing the service's state writes nothing back.
    MessagingClient *client = MessagingClient::shared();
    if (m_autoLoginSwitch) {
        // Blocking `toggled` keeps `setChecked` from reaching `autoLoginChanged` and writing the
        // value back to the client.
        const QSignalBlocker quiet(m_autoLoginSwitch);
        m_autoLoginSwitch->setChecked(client->isAutoLoginEnabled());
    }
    if (m_ipSwitch) {
        const QSignalBlocker quiet(m_ipSwitch);
        m_ipSwitch->setChecked(client->useIp());
    }
}

void SettingsViewController::autoLoginChanged(bool on)
{
    MessagingClient::shared()->setAutoLoginEnabled(on);
}

void SettingsViewController::useIpChanged(bool on)
{
    // Applied to the client now and also stored in user defaults.
    MessagingClient::shared()->setUseIp(on);
    // Applied again at the next start.
    storeBool(on, kUseIpKey);
}

void SettingsViewController::delConversationChanged(bool on)
{
    // Only the client is told; nothing is stored here.
    MessagingClient::shared()->setDeletesConversationOnGroupLeave(on);
}

void SettingsViewController::showCallInfoChanged(bool on)
{
    storeBool(on, kShowCallInfoKey);
}

void SettingsViewController::didSelectRow(int row)
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    ViewController *next = nullptr;
    switch (row) {
    case PushRow:
        next = new PushNotificationViewController;
        break;
    case BlackListRow:
        next = new BlackListViewController;
        break;
    case DebugRow:
        next = new DebugViewController;
        break;
    case PushNicknameRow:
        next = new EditNicknameViewController;
        break;
    case PersonalInfoRow:
        next = new UserProfileEditViewController;
        break;
    // Switch rows and any index without a screen return without pushing.
    default:
        return;
    }
    // The new screen is created on each tap and pushed animated.
    navigation->pushViewController(next, true);
}

void SettingsViewController::logoutAction()
{
    // `MemberLogout` gets this controller as its context.
    MemberLogout::logOut(this);
}
