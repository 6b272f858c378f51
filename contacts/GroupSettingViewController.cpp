/*
 * Settings for one group, shown as two check boxes (push and block) that sit as accessories in
 * TitleDetailCell rows. The owner sees only the push row, and a toggle there is sent at once.
 * Other members see block, and also push unless block is checked, and send changes with Save. Save
 * only sends values that differ from the last confirmed ones, which start from the group and
 * change on each success. m_pending counts the requests still out, so a single waiting indicator
 * covers overlapping requests, while each answer shows its own hint.
 */
#include "contacts/GroupSettingViewController.h"

#include "contacts/TitleDetailCell.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TouchScrolling.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

GroupSettingViewController::GroupSettingViewController(const MessagingGroup &group, QObject *parent)
    : ViewController(parent)
    , m_group(group)
    , m_isOwner(group.owner == MessagingClient::shared()->loginInfo().username)
    , m_confirmedBlocked(group.isBlocked)
    , m_confirmedPush(group.isPushNotificationEnabled)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void GroupSettingViewController::viewDidLoad()
{
    setTitle(Localization::text("title.groupSetting"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] {
        if (NavigationController *navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    });
    navigationItem()->setLeftBarButtonItem(back);
    // The owner gets no Save button, because push changes are sent as soon as they are toggled.
    if (!m_isOwner) {
        auto *save = new BarButtonItem(Localization::text("save"));
        save->setAction(this, [this] { saveAction(); });
        navigationItem()->setRightBarButtonItem(save);
    }

    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: white;"));
    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("GroupSettingTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    TouchScrolling::makePlainList(m_tableView, 50);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);

    // Both switches are made once, on the root view, and are kept across every rebuild of the
    // rows.
    m_pushSwitch = new QCheckBox(root);
    m_pushSwitch->setObjectName(QStringLiteral("pushSwitch"));
    m_pushSwitch->setChecked(m_group.isPushNotificationEnabled);
    m_blockSwitch = new QCheckBox(root);
    m_blockSwitch->setObjectName(QStringLiteral("blockSwitch"));
    m_blockSwitch->setChecked(m_group.isBlocked);
    connect(m_pushSwitch, &QCheckBox::toggled, this, &GroupSettingViewController::pushSwitchChanged);
    connect(m_blockSwitch, &QCheckBox::toggled, this, &GroupSettingViewController::blockSwitchChanged);
    reloadRows();
}

void GroupSettingViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // The waiting indicator is removed when the screen leaves, even while requests are still out.
    hideHud();
}

void GroupSettingViewController::reloadRows()
{
    // The switches outlive the cells that show them.
    for (QCheckBox *control : {m_pushSwitch.data(), m_blockSwitch.data()}) {
        // Removing rows deletes their index widgets, so each switch is taken back to the root view
        // and hidden before the rows go.
        control->hide();
        control->setParent(view());
    }
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
    QList<QCheckBox *> rows;
    // Owner: push only. Member with block checked: block only, since a blocked group's push row is
    // hidden. Otherwise: block, then push.
    if (m_isOwner)
        rows = {m_pushSwitch};
    else if (m_blockSwitch->isChecked())
        rows = {m_blockSwitch};
    else
        rows = {m_blockSwitch, m_pushSwitch};
    m_model->insertRows(0, int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        QCheckBox *control = rows.at(row);
        // The push row's text follows its state: checked reads "receive and prompt", unchecked
        // "receive without prompt".
        const QString text = control == m_blockSwitch ? Localization::text("group.setting.blockMessage")
                             : control->isChecked()   ? Localization::text("group.setting.receiveAndPrompt")
                                                      : Localization::text("group.setting.receiveAndUnprompt");
        auto *item = new QStandardItem(text);
        item->setEditable(false);
        m_model->setItem(row, item);
        auto *cell = new TitleDetailCell(text, QString());
        cell->setAccessory(control);
        m_tableView->setRowHeight(row, 50);
        m_tableView->setIndexWidget(m_model->index(row, 0), cell);
    }
}

void GroupSettingViewController::pushSwitchChanged()
{
    // For the owner, unchecked means the group's push is ignored, and that is sent at once. For
    // others, only the rows change until Save.
    if (m_isOwner)
        isIgnoreGroup(!m_pushSwitch->isChecked());
    reloadRows();
}

void GroupSettingViewController::blockSwitchChanged()
{
    // Block changes only the rows; it is sent on Save.
    reloadRows();
}

void GroupSettingViewController::saveAction()
{
    const bool block = m_blockSwitch->isChecked();
    // Compared with the last confirmed value. A group that started blocked and is unchecked sends
    // false; after that succeeds, a second Save sends nothing.
    if (block != m_confirmedBlocked) {
        requestStarted();
        MessagingClient::shared()->setGroupBlocked(m_group.groupId, block, this, [this, block](const MessagingStatus &error) {
            if (!error)
                m_confirmedBlocked = block;
            requestFinished(bool(error));
        });
    }
    // Push is compared even while blocking hides its row.
    if (m_pushSwitch->isChecked() != m_confirmedPush)
        isIgnoreGroup(!m_pushSwitch->isChecked());
}

void GroupSettingViewController::isIgnoreGroup(bool ignore)
{
    requestStarted();
    MessagingClient::shared()->setGroupPushIgnored(m_group.groupId, ignore, this, [this, ignore](const MessagingStatus &error) {
        // On success the confirmed push state is the opposite of ignore; on failure it keeps its
        // old value.
        if (!error)
            m_confirmedPush = !ignore;
        requestFinished(bool(error));
    });
}

void GroupSettingViewController::requestStarted()
{
    // Only the first of overlapping requests shows the indicator: with both settings changed, Save
    // takes m_pending from 0 to 1, which shows it, and then from 1 to 2, which does not.
    if (m_pending++ == 0)
        showHudInView(view(), Localization::text("group.setting.save"));
}

void GroupSettingViewController::requestFinished(bool failed)
{
    // The indicator goes when the last answer arrives, but every answer shows its own hint, so two
    // requests give two hints.
    if (--m_pending == 0)
        hideHud();
    showHint(Localization::text(failed ? "group.setting.fail" : "group.setting.success"));
}
