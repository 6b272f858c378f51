#include "member/My_SettingController.h"

#include "core/AppConfig.h"
#include "core/EMAlertView.h"
#include "core/FormStyle.h"
#include "core/MemberLogout.h"
#include "member/FeedbackController.h"
#include "member/MenuRow.h"
#include "member/Set_AboutController.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Mode {
    const char *key;
    int status;
    int start;
    int end;
};
const Mode kModes[] = {{"setting.open", 0, 0, 24}, {"setting.nightOpen", 1, 22, 7}, {"setting.close", 2, -1, -1}};
} // namespace

void My_SettingController::viewDidLoad()
{
    setTitle(QStringLiteral("设置"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    auto *save = new BarButtonItem(Localization::text("save"));
    save->setAction(this, [this] { savePushOptions(); });
    navigationItem()->setRightBarButtonItem(save);

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("settingTable"));

    // Section 0: the display style.
    auto *details = new MenuRow(QString(), Localization::text("setting.showDetail"), 50);
    details->setShowsIndicator(false);
    m_pushDisplaySwitch = new QCheckBox;
    m_pushDisplaySwitch->setObjectName(QStringLiteral("pushDisplaySwitch"));
    connect(m_pushDisplaySwitch, &QCheckBox::toggled, this, &My_SettingController::pushDisplayChanged);
    details->setAccessoryView(m_pushDisplaySwitch);
    m_tableView->addRow(details);

    // Section 1: the do-not-disturb modes.
    auto *header = new QLabel(Localization::text("setting.notDisturb"));
    header->setFixedHeight(30);
    header->setContentsMargins(15, 0, 0, 0);
    header->setStyleSheet(QStringLiteral("color: #8e8e8e; font-size: 14px;"));
    m_tableView->addWidget(header);
    for (int row = 0; row < 3; ++row) {
        auto *cell = new MenuRow(QString(), Localization::text(kModes[row].key), 50);
        cell->setShowsIndicator(false);
        cell->setBottomLine(row < 2, 15);
        auto *check = new QLabel;
        check->setObjectName(QStringLiteral("checkmark"));
        check->setPixmap(ImageLibrary::named(QStringLiteral("xuanzhong"), QSize(20, 20)));
        cell->setAccessoryView(check);
        cell->setAction(this, [this, row] { didSelectRow(1, row); });
        m_tableView->addRow(cell);
        m_modeRows.append(cell);
    }

    // Section 2: about, feedback, guide, log-out.
    m_tableView->addRow(new MenuRow(20));
    const QStringList titles{QStringLiteral("关于"), QStringLiteral("意见反馈"), QStringLiteral("Velmora指南")};
    for (int row = 0; row < titles.size(); ++row) {
        auto *cell = new MenuRow(QString(), titles.at(row), 50);
        cell->setBottomLine(true, 15);
        cell->setAction(this, [this, row] { didSelectRow(2, row); });
        m_tableView->addRow(cell);
    }
    auto *logoutRow = new QWidget;
    logoutRow->setFixedHeight(85);
    m_logoutButton = new QPushButton(QStringLiteral("退出登录"), logoutRow);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setFixedHeight(45);
    m_logoutButton->setStyleSheet(QStringLiteral("QPushButton { background: rgb(254, 100, 80); color: white; border: none;"
                                                 " font-size: 16px; }"));
    connect(m_logoutButton, &QPushButton::clicked, this, &My_SettingController::logoutAction);
    auto *inRow = new QVBoxLayout(logoutRow);
    inRow->setContentsMargins(10, 20, 10, 20);
    inRow->addWidget(m_logoutButton);
    m_tableView->addWidget(logoutRow);

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);

    refreshPushOptions();
}

void My_SettingController::refreshPushOptions()
{
    const PushOptions options = MessagingClient::shared()->pushOptions();
    m_pushDisplayStyle = int(options.displayStyle);
    m_noDisturbingStatus = int(options.noDisturbStatus);
    if (options.noDisturbStatus != NoDisturbStatus::Off) {
        m_noDisturbingStart = options.noDisturbStartHour;
        m_noDisturbingEnd = options.noDisturbEndHour;
    }
    if (m_pushDisplaySwitch)
        m_pushDisplaySwitch->setChecked(options.displayStyle != PushDisplayStyle::Summary);
    reloadModes();
}

void My_SettingController::pushDisplayChanged(bool on)
{
    m_pushDisplayStyle = on ? 1 : 0;
}

int My_SettingController::checkedModeRow() const
{
    return m_noDisturbingStatus >= 0 && m_noDisturbingStatus <= 2 ? m_noDisturbingStatus : -1;
}

void My_SettingController::reloadModes()
{
    for (int row = 0; row < m_modeRows.size(); ++row) {
        if (!m_modeRows.at(row))
            continue;
        if (auto *check = m_modeRows.at(row)->findChild<QLabel *>(QStringLiteral("checkmark")))
            check->setVisible(row == checkedModeRow());
    }
}

void My_SettingController::setMode(int status, int start, int end)
{
    m_noDisturbingStatus = status;
    m_noDisturbingStart = start;
    m_noDisturbingEnd = end;
    reloadModes();
}

void My_SettingController::didSelectRow(int section, int row)
{
    if (section == 1 && row >= 0 && row <= 2) {
        const Mode &mode = kModes[row];
        if (row != 0) {
            setMode(mode.status, mode.start, mode.end);
            return;
        }
        // All day silences every push: asked first.
        QPointer<My_SettingController> page(this);
        EMAlertView::showAlertWithTitle(
            Localization::text("prompt"), Localization::text("setting.sureNotDisturb"),
            [page](int buttonIndex, EMAlertView *alert) {
                if (page && buttonIndex != alert->cancelButtonIndex())
                    page->setMode(kModes[0].status, kModes[0].start, kModes[0].end);
            },
            Localization::text("no"), {Localization::text("yes")});
        return;
    }
    if (section != 2)
        return;
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    if (row == 0)
        navigation->pushViewController(new Set_AboutController, true);
    else if (row == 1)
        navigation->pushViewController(new FeedbackController, true);
}

void My_SettingController::savePushOptions()
{
    MessagingClient *client = MessagingClient::shared();
    PushOptions working;
    working.displayStyle = PushDisplayStyle(m_pushDisplayStyle);
    working.noDisturbStatus = NoDisturbStatus(qBound(0, m_noDisturbingStatus, 2));
    working.noDisturbStartHour = m_noDisturbingStart;
    working.noDisturbEndHour = m_noDisturbingEnd;
    if (m_noDisturbingStatus >= 0) {
        if (const std::optional<PushOptions> changed = PushOptions::edited(client->pushOptions(), working)) {
            // Not awaited; a failure shows once it comes, over whatever page is then on top.
            client->updatePushOptions(*changed, client, [](const MessagingStatus &error) {
                if (error)
                    ProgressHUD::showToast(error->description);
            });
        }
    }
    backPage();
}

void My_SettingController::logoutAction()
{
    MemberLogout::logOut(this);
}

void My_SettingController::backPage()
{
    popToScreenBelow(1);
}
