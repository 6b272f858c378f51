/*
 * Shows the cooperation menu: a list with a spacer row at each end and four application entries
 * between, each opening its own form on the navigation stack. Row indexes count the spacers, so
 * didSelectRow maps rows 1 to 4 to the forms by switch. The titles, icons and switch cases must
 * stay in the same order.
 */
#include "member/CooperationController.h"

#include "core/FormStyle.h"
#include "member/Coop_ActivityApplyController.h"
#include "member/Coop_AgentController.h"
#include "member/Coop_ApplyTeacherController.h"
#include "member/Coop_BrandPavilionController.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

namespace {
constexpr int kSpacerHeight = 5;
constexpr int kRowHeight = 50;
} // namespace

void CooperationController::viewDidLoad()
{
    setTitle(QStringLiteral("合作申请"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    // An empty title makes a 5-high spacer row with no bottom line; the icon list carries empty
    // entries at the same positions so the two lists stay aligned.
    m_dataSource = {QString(), QStringLiteral("名师申请"), QStringLiteral("牌馆入驻"), QStringLiteral("活动申请"),
                    QStringLiteral("区域代理"), QString()};
    m_dataSourceImg = {QString(), QStringLiteral("dian_zi"), QStringLiteral("dian_zi"), QStringLiteral("dian_yello"),
                       QStringLiteral("dian_green"), QString()};
    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("cooperationTable"));
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const QString &title = m_dataSource.at(row);
        MenuRow *cell = title.isEmpty() ? new MenuRow(kSpacerHeight)
                                        : new MenuRow(m_dataSourceImg.at(row), title, kRowHeight);
        if (!cell->isGap())
            cell->setBottomLine(true);
        // Every row gets the action, spacers included; didSelectRow ignores their indexes 0 and 5.
        cell->setAction(this, [this, row] { didSelectRow(row); });
        m_tableView->addRow(cell);
    }
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);
}

void CooperationController::didSelectRow(int row)
{
    NavigationController *navigation = navigationController();
    // Without a navigation stack no form is created.
    if (!navigation)
        return;
    ViewController *form = nullptr;
    switch (row) {
    case 1:
        form = new Coop_ApplyTeacherController;
        break;
    case 2:
        form = new Coop_BrandPavilionController;
        break;
    case 3:
        form = new Coop_ActivityApplyController;
        break;
    case 4:
        form = new Coop_AgentController;
        break;
    default:
        // Spacer rows and any other index open nothing.
        return;
    }
    navigation->pushViewController(form, true);
}

void CooperationController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
