/*
 * Shows a public group looked up by id: its name in a header, owner and description rows in a
 * table, and a join button in the footer. viewDidLoad builds the views empty. fetchGroupInfo then
 * asks the service, stores the reply in m_group and refills everything through reloadSubviewsInfo.
 * The button's state comes from isJoined, which checks the service's own group list and is rerun
 * whenever that list changes. Pressing the button joins at once or asks for an application
 * message, depending on the group's style. layOutForWidth sizes the name, the button and the
 * description row to the view's width.
 */
#include "contacts/PublicGroupDetailViewController.h"

#include "contacts/TitleDetailCell.h"
#include "core/AppColours.h"
#include "core/FormStyle.h"
#include "core/UserProfileManager.h"
#include "core/WidthWatcher.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// These are fixed heights. The table between header and footer takes the rest, because it is added
// with stretch 1.
constexpr int kGroupHeaderHeight = 90;
constexpr int kGroupFooterHeight = 80;

// This is a one-pixel grey separator, placed at the bottom of the header and at the top of the
// footer.
QWidget *greyLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setStyleSheet(QStringLiteral("background: rgb(211, 211, 211);"));
    line->setFixedHeight(1);
    return line;
}
} // namespace

PublicGroupDetailViewController::PublicGroupDetailViewController(const QString &groupId, QObject *parent)
    : ViewController(parent)
    , m_groupId(groupId)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void PublicGroupDetailViewController::viewDidLoad()
{
    QWidget *root = view();
    root->setObjectName(QStringLiteral("PublicGroupDetail"));
    root->setStyleSheet(QStringLiteral("#PublicGroupDetail { background: white; }"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(root);
    header->setFixedHeight(kGroupHeaderHeight);
    auto *image = new PlainLabel(header);
    image->setScaledContents(true);
    image->setPixmap(ImageLibrary::named(QStringLiteral("groupPublicHeader")));
    image->setGeometry(20, 20, 50, 50);
    m_nameLabel = new PlainLabel(header);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setFont(TextLayout::systemFont(17));
    m_nameLabel->setGeometry(80, 20, 220, 30);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addStretch();
    headerLayout->addWidget(greyLine(header));
    layout->addWidget(header);

    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("PublicGroupDetailTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    // Transparent item text hides the model's own display text, so only the TitleDetailCell set on
    // each index is seen.
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    TouchScrolling::makePlainList(m_tableView, 50);
    layout->addWidget(m_tableView, 1);

    auto *footer = new QWidget(root);
    footer->setFixedHeight(kGroupFooterHeight);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addWidget(greyLine(footer));
    footerLayout->addStretch();
    m_footerButton = FormStyle::makeActionButton(Localization::text("group.join"), AppColours::tealButton(), 4, footer);
    m_footerButton->setObjectName(QStringLiteral("footerButton"));
    m_footerButton->setStyleSheet(m_footerButton->styleSheet()
                                  + QStringLiteral("QPushButton:disabled { color: rgba(255, 255, 255, 0.8); }"));
    m_footerButton->setEnabled(false);
    connect(m_footerButton, &QPushButton::clicked, this, &PublicGroupDetailViewController::joinAction);
    layout->addWidget(footer);
    // This geometry is only a starting point; layOutForWidth later sets the width from the view's
    // width.
    m_footerButton->setGeometry(40, 20, 240, 40);

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    // This call builds the two rows with empty values. With no group, the showMembership call
    // inside it enables the button, which is why the next line disables it again.
    reloadSubviewsInfo();
    m_footerButton->setEnabled(false); // until the details are in
    // Accepted, or joined by an invitation, while the page is open: the button follows.
    connect(MessagingClient::shared(), &MessagingClient::groupListChanged, this, [this] {
        // Before the details arrive, a list change is ignored, since there is no group to compare
        // against.
        if (m_group)
            showMembership();
    });
    // The name, the button and the description's height follow the page's width.
    WidthWatcher::follow(view(), this, [this] { layOutForWidth(); });
    // The fetch starts last, once every view the reply refills already exists.
    fetchGroupInfo();
}

void PublicGroupDetailViewController::fetchGroupInfo()
{
    showHudInView(view(), Localization::text("loadData"));
    MessagingClient::shared()->fetchGroup(m_groupId, this, [this](const MessagingResult<MessagingGroup> &result) {
        // A failure says nothing: the screen shows what it has, an empty group.
        m_group = result.ok() ? std::optional<MessagingGroup>(result.value) : std::nullopt;
        reloadSubviewsInfo();
        hideHud();
    });
}

void PublicGroupDetailViewController::reloadSubviewsInfo()
{
    // A group with an empty subject is named by its id.
    const QString name = m_group ? (m_group->subject.isEmpty() ? m_group->groupId : m_group->subject) : QString();
    m_nameLabel->setText(name);
    showMembership();
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
    const QString owner =
        m_group ? UserProfileManager::sharedInstance()->getNickNameWithUsername(m_group->owner) : QString();
    const QString description = m_group ? m_group->description : QString();
    const QList<std::pair<QString, QString>> rows{{Localization::text("group.owner"), owner},
                                                 {Localization::text("group.describe"), description}};
    // Row 0 is the owner and row 1 the description; the code below reaches the description by
    // index 1.
    m_model->insertRows(0, int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        auto *item = new QStandardItem(rows.at(row).second);
        item->setEditable(false);
        m_model->setItem(row, item);
        auto *cell = new TitleDetailCell(rows.at(row).first, rows.at(row).second);
        m_tableView->setIndexWidget(m_model->index(row, 0), cell);
    }
    auto *describe = qobject_cast<TitleDetailCell *>(m_tableView->indexWidget(m_model->index(1, 0)));
    describe->detailTextLabel()->setWordWrap(true);
    describe->detailTextLabel()->setFont(TextLayout::systemFont(15));
    // The owner row is fixed at 50 pixels; layOutForWidth sets the description row's height.
    m_tableView->setRowHeight(0, 50);
    layOutForWidth();
}

void PublicGroupDetailViewController::layOutForWidth()
{
    const int width = view()->width();
    // The label starts at x 80, and the remaining 20 leaves a right margin.
    m_nameLabel->setFixedWidth(qMax(0, width - 100));
    // The button keeps 40 pixels on each side, so a 320-wide view gives the 240-wide button set in
    // viewDidLoad.
    m_footerButton->setGeometry(40, 20, qMax(0, width - 80), 40);
    // A long description takes the height it needs, measured in 15-point text.
    const QString description = m_group ? m_group->description : QString();
    // The text is measured with wrap-anywhere in a box 100 pixels narrower than the view and too
    // tall ever to clip. A height over 30 gets 20 added as padding; otherwise the row keeps 50.
    // For example, a measured 54 gives a 74-pixel row.
    const QRect measured = QFontMetrics(TextLayout::systemFont(15))
                               .boundingRect(QRect(0, 0, qMax(1, width - 100), 100000), Qt::TextWrapAnywhere, description);
    // This guard means a call made before the rows exist changes nothing.
    if (m_model->rowCount() > 1)
        m_tableView->setRowHeight(1, measured.height() > 30 ? measured.height() + 20 : 50);
}

void PublicGroupDetailViewController::showMembership()
{
    // No group counts as not joined, so the button reads join and is enabled.
    const bool joined = isJoined(m_group);
    m_footerButton->setEnabled(!joined);
    m_footerButton->setText(Localization::text(joined ? "group.joined" : "group.join"));
}

bool PublicGroupDetailViewController::isJoined(const std::optional<MessagingGroup> &group)
{
    if (!group)
        return false;
    for (const MessagingGroup &own : MessagingClient::shared()->groups()) {
        // A group matches only when both its id and its public flag agree with one of the member's
        // own groups.
        if (own.isPublic == group->isPublic && own.groupId == group->groupId)
            return true;
    }
    return false;
}

void PublicGroupDetailViewController::joinAction()
{
    if (!m_group)
        return; // no details, no style: nothing to do
    // In already (the button not redrawn yet): nothing to join or apply for.
    if (isJoined(m_group)) {
        showMembership();
        return;
    }
    // Only the two public styles act; any other style leaves the press without effect.
    switch (m_group->style) {
    case GroupStyle::PublicJoinNeedApproval:
        showMessageAlertView();
        break;
    case GroupStyle::PublicOpenJoin:
        joinGroup(m_groupId);
        break;
    default:
        break;
    }
}

void PublicGroupDetailViewController::showMessageAlertView()
{
    auto *alert = new AlertView(QString(), Localization::text("saySomething"), Localization::text("cancel"),
                                {Localization::text("ok")});
    // The prompt has one text field, and its text becomes the application message.
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setHandler(this, [this, alert](int index) {
        if (index == alert->cancelButtonIndex())
            return;
        // Accepted while the prompt was open: no application goes.
        if (isJoined(m_group)) {
            showMembership();
            return;
        }
        // If the text field is absent, an empty message is sent.
        const QString message = alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString();
        applyJoinGroup(m_groupId, m_group ? m_group->subject : QString(), message);
    });
    alert->showOn(view());
}

void PublicGroupDetailViewController::joinGroup(const QString &groupId)
{
    showHudInView(view(), Localization::text("group.join.ongoing"));
    MessagingClient::shared()->joinPublicGroup(groupId, this, [this](const MessagingResult<MessagingGroup> &result) {
        hideHud();
        if (!result.ok()) {
            showHint(Localization::text("group.join.fail"));
            return;
        }
        // A successful join leaves the page; a failure keeps it open with a hint.
        backPage();
    });
}

void PublicGroupDetailViewController::applyJoinGroup(const QString &groupId, const QString &groupName,
                                                     const QString &message)
{
    Q_UNUSED(groupName) // the service names the group to its owner itself
    showHudInView(view(), Localization::text("group.sendingApply"));
    MessagingClient::shared()->applyToGroup(groupId, message, this, [this](const MessagingStatus &error) {
        // The HUD is removed in every outcome, before the hint shows.
        hideHud();
        showHint(error ? error->description : Localization::text("group.sendApplyRepeat"));
    });
}

void PublicGroupDetailViewController::backPage()
{
    // Without a navigation controller, nothing is popped.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
