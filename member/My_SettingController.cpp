/*
 * Builds the settings page as one MenuList. m_push adds the push-display and do-not-disturb rows,
 * then this page adds a gap, three link rows and the log-out button. Taps reach didSelectRow as a
 * section and row: section 1 goes to m_push, and section 2 opens about or feedback. Save tells
 * m_push to save and then leaves the page; log-out goes to MemberLogout.
 */
#include "member/My_SettingController.h"

#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/MemberLogout.h"
#include "core/MenuRow.h"
#include "member/FeedbackController.h"
#include "member/Set_AboutController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QPushButton>
#include <QVBoxLayout>

void My_SettingController::viewDidLoad()
{
    setTitle(QStringLiteral("设置"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    auto *save = new BarButtonItem(Localization::text("save"));
    save->setAction(this, [this] { savePushOptions(); });
    navigationItem()->setRightBarButtonItem(save);

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("settingTable"));

    // Sections 0 and 1: the display style and the do-not-disturb modes.
    m_push->addRows(m_tableView);

    // Section 2: about, feedback, guide, log-out.
    m_tableView->addRow(new MenuRow(20));
    // Each row passes its index here together with section 2; for example, feedback arrives as (2,
    // 1).
    const QStringList titles{QStringLiteral("关于"), QStringLiteral("意见反馈"), QStringLiteral("Velmora指南")};
    for (int row = 0; row < titles.size(); ++row) {
        auto *cell = new MenuRow(QString(), titles.at(row), 50);
        cell->setBottomLine(true, 15);
        cell->setAction(this, [this, row] { didSelectRow(2, row); });
        m_tableView->addRow(cell);
    }
    // The log-out row is a plain widget added with addWidget, not a MenuRow, so it takes no row
    // action. Its 85-pixel height holds the 45-pixel button between 20-pixel margins: 20 + 45 + 20
    // = 85.
    auto *logoutRow = new QWidget;
    logoutRow->setFixedHeight(85);
    m_logoutButton = new QPushButton(QStringLiteral("退出登录"), logoutRow);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setFixedHeight(45);
    m_logoutButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; font-size: 16px; }")
                                      .arg(AppColours::logoutButton().name()));
    connect(m_logoutButton, &QPushButton::clicked, this, &My_SettingController::logoutAction);
    auto *inRow = new QVBoxLayout(logoutRow);
    inRow->setContentsMargins(10, 20, 10, 20);
    inRow->addWidget(m_logoutButton);
    m_tableView->addWidget(logoutRow);

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);

    // Runs after every row exists, so m_push can show the current options in the rows it added.
    refreshPushOptions();
}

void My_SettingController::refreshPushOptions()
{
    m_push->refresh();
}

void My_SettingController::pushDisplayChanged(bool on)
{
    m_push->pushDisplayChanged(on);
}

void My_SettingController::didSelectRow(int section, int row)
{
    // A section 1 row index goes straight to m_push; section 0 and sections other than 2 do
    // nothing here.
    if (section == 1) {
        m_push->selectMode(row);
        return;
    }
    if (section != 2)
        return;
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Rows other than 0 and 1 push no page.
    if (row == 0)
        navigation->pushViewController(new Set_AboutController, true);
    else if (row == 1)
        navigation->pushViewController(new FeedbackController, true);
}

void My_SettingController::savePushOptions()
{
    // Options are saved before the page closes, so leaving does not drop the choices.
    m_push->save();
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
