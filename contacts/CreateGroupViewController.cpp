/*
 * Builds the new-group form and turns it into a group in two steps. The name and description
 * fields and two checkboxes are built once in viewDidLoad and laid out to the view's width on
 * every resize. The checkboxes set m_isPublic and m_isMemberOn, which groupStyle maps to one of
 * four styles. The right bar button checks for a name, then pushes a
 * ContactSelectionViewController with this form as its delegate. When the chooser finishes,
 * viewControllerDidFinishSelectedSources checks the invitee count, sends a GroupDraft to
 * MessagingClient, and pops the form once the group comes back with an id.
 */
#include "contacts/CreateGroupViewController.h"

#include "contacts/ContactSelectionViewController.h"
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QIcon>
#include <QKeyEvent>

namespace {
// Shared by the one-line name field and the description view, so both get the same thin grey frame
// on white.
const QString kFieldBorder = QStringLiteral("border: 0.5px solid rgb(211, 211, 211); border-radius: 3px; background: white;");

// Makes the panel's captions: black for a switch's title, grey for the text beside a switch that
// says what its current state means.
QLabel *panelLabel(const QString &text, int size, bool grey, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(TextLayout::systemFont(size));
    label->setWordWrap(true); // two lines
    label->setStyleSheet(grey ? QStringLiteral("color: grey; background: transparent;")
                              : QStringLiteral("color: black; background: transparent;"));
    return label;
}
} // namespace

CreateGroupViewController::CreateGroupViewController(QObject *parent)
    : ViewController(parent)
{
}

void CreateGroupViewController::viewDidLoad()
{
    setTitle(Localization::text("title.createGroup"));
    QWidget *root = view();
    root->setObjectName(QStringLiteral("CreateGroup"));
    root->setStyleSheet(QStringLiteral("#CreateGroup { background: %1; }")
                            .arg(AppConfig::colorWithHexString(QStringLiteral("#ececec")).name()));

    // Adding invitees is what starts creation; there is no separate create button.
    auto *add = new BarButtonItem(Localization::text("group.create.addOccupant"));
    add->setAction(this, [this] { addContacts(); });
    navigationItem()->setRightBarButtonItem(add);
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);

    m_textField = new QLineEdit(root);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { %1 color: black; }").arg(kFieldBorder));
    m_textField->setTextMargins(5, 0, 0, 0);
    m_textField->setFont(TextLayout::systemFont(15));
    m_textField->setClearButtonEnabled(true);
    m_textField->setPlaceholderText(Localization::text("group.create.inputName"));
    // Return only drops focus here; creation is started by the bar button, not by the keyboard.
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { m_textField->clearFocus(); });

    m_textView = new EMTextView(root);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(kFieldBorder));
    m_textView->setFont(TextLayout::systemFont(14));
    m_textView->setPlaceholder(Localization::text("group.create.inputDescribe"));
    // The filter lets the description view drop focus on Return instead of taking a line break;
    // see eventFilter.
    m_textView->installEventFilter(this);

    m_switchView = new QWidget(root);
    auto *permission = panelLabel(Localization::text("group.create.groupPermission"), 14, false, m_switchView);
    permission->setGeometry(0, 0, 100, 35);
    m_groupTypeSwitch = new QCheckBox(m_switchView);
    m_groupTypeSwitch->setObjectName(QStringLiteral("groupTypeSwitch"));
    // Centres the checkbox in its 35-high row: with a hint height of 19, y = (35 - 19) / 2 = 8.
    m_groupTypeSwitch->setGeometry(QRect(QPoint(100, (35 - m_groupTypeSwitch->sizeHint().height()) / 2),
                                         m_groupTypeSwitch->sizeHint()));
    m_groupTypeLabel = panelLabel(Localization::text("group.create.private"), 12, true, m_switchView);
    // The state text starts 6 px right of the checkbox, so it follows the checkbox's hint width.
    m_groupTypeLabel->setGeometry(m_groupTypeSwitch->geometry().right() + 6, 0, 100, 35);
    m_groupMemberTitleLabel = panelLabel(Localization::text("group.create.occupantPermissions"), 14, false, m_switchView);
    m_groupMemberTitleLabel->setGeometry(0, 55, 100, 35);
    m_groupMemberSwitch = new QCheckBox(m_switchView);
    m_groupMemberSwitch->setObjectName(QStringLiteral("groupMemberSwitch"));
    m_groupMemberSwitch->setGeometry(QRect(QPoint(100, 55 + (35 - m_groupMemberSwitch->sizeHint().height()) / 2),
                                           m_groupMemberSwitch->sizeHint()));
    m_groupMemberLabel = panelLabel(Localization::text("group.create.unallowedOccupantInvite"), 12, true, m_switchView);
    m_groupMemberLabel->setGeometry(m_groupMemberSwitch->geometry().right() + 6, 55, 150, 35);
    connect(m_groupTypeSwitch, &QCheckBox::toggled, this, &CreateGroupViewController::groupTypeChange);
    connect(m_groupMemberSwitch, &QCheckBox::toggled, this, &CreateGroupViewController::groupMemberChange);
    // Watching the root view for resizes keeps layoutControls in step with the width; the call
    // below sizes the controls once before any resize arrives.
    root->installEventFilter(this);
    layoutControls();
}

// The controls take the screen's width.
void CreateGroupViewController::layoutControls()
{
    // For a 375-wide view each control is 355 wide with 10 px margins; the switch panel's 90
    // height holds its two 35-high rows at y 0 and 55.
    const int width = view()->width();
    m_textField->setGeometry(10, 10, width - 20, 40);
    m_textView->setGeometry(10, 70, width - 20, 80);
    m_switchView->setGeometry(10, 160, width - 20, 90);
}

// A line break in the description ends editing instead of going in.
bool CreateGroupViewController::eventFilter(QObject *watched, QEvent *event)
{
    // isViewLoaded guards against resizes that arrive before the controls exist.
    if (event->type() == QEvent::Resize && isViewLoaded() && watched == view())
        layoutControls();
    // Consuming the key press keeps the line break out of the text.
    if (event->type() == QEvent::KeyPress && watched == m_textView) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_textView->clearFocus();
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

GroupStyle CreateGroupViewController::groupStyle() const
{
    // Public: the member switch means open joining when on, and joining by approval when off.
    // Private: it means members may invite when on, and only the owner may invite when off.
    if (m_isPublic)
        return m_isMemberOn ? GroupStyle::PublicOpenJoin : GroupStyle::PublicJoinNeedApproval;
    return m_isMemberOn ? GroupStyle::PrivateMemberCanInvite : GroupStyle::PrivateOnlyOwnerInvite;
}

void CreateGroupViewController::groupTypeChange()
{
    m_isPublic = m_groupTypeSwitch->isChecked();
    // The member switch means something else for the other type: it starts over, off.
    {
        // The blocker stops setChecked from firing groupMemberChange on its own; the direct call
        // below runs it once, so the labels update even when the switch was already off.
        const QSignalBlocker quiet(m_groupMemberSwitch);
        m_groupMemberSwitch->setChecked(false);
    }
    // This also resets m_isMemberOn to false, so groupStyle never pairs the new type with the old
    // meaning of the member switch.
    groupMemberChange();
    m_groupTypeLabel->setText(Localization::text(m_isPublic ? "group.create.public" : "group.create.private"));
}

void CreateGroupViewController::groupMemberChange()
{
    const bool on = m_groupMemberSwitch->isChecked();
    if (m_isPublic) {
        m_groupMemberTitleLabel->setText(Localization::text("group.create.occupantJoinPermissions"));
        m_groupMemberLabel->setText(Localization::text(on ? "group.create.open" : "group.create.needApply"));
    } else {
        m_groupMemberTitleLabel->setText(Localization::text("group.create.occupantPermissions"));
        m_groupMemberLabel->setText(
            Localization::text(on ? "group.create.allowedOccupantInvite" : "group.create.unallowedOccupantInvite"));
    }
    m_isMemberOn = on;
}

void CreateGroupViewController::addContacts()
{
    // Without a name the chooser is not opened; the alert reuses the field's placeholder text as
    // its message.
    if (m_textField->text().isEmpty()) {
        auto *alert = new AlertView(Localization::text("prompt"), Localization::text("group.create.inputName"),
                                    Localization::text("ok"), {});
        alert->showOn(view());
        return;
    }
    // Editing ends before the chooser is pushed, so the keyboard is not left up over it.
    endEditing();
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *chooser = new ContactSelectionViewController;
    chooser->setDelegate(this);
    navigation->pushViewController(chooser, true);
}

bool CreateGroupViewController::viewControllerDidFinishSelectedSources(EMChooseViewController *, const QStringList &sources)
{
    // The limit is reached one short of kMaxUsers: 199 invitees pass and 200 are refused.
    // Returning false sends nothing to the server.
    if (sources.size() >= kMaxUsers) {
        auto *alert = new AlertView(Localization::text("group.maxUserCount"), QString(), Localization::text("ok"), {});
        alert->showOn(view());
        return false;
    }
    showHudInView(view(), Localization::text("group.create.ongoing"));
    GroupDraft draft;
    draft.subject = m_textField->text();
    draft.description = m_textView->text();
    draft.invitees = sources;
    // The welcome text is formatted from the signed-in user's name and the group name typed in the
    // field.
    draft.welcomeMessage = Format::string(Localization::text("group.somebodyInvite"),
                                          MessagingClient::shared()->loginInfo().username, m_textField->text());
    draft.style = groupStyle();
    draft.maxUsers = kMaxUsers;
    // The HUD shown above stays up until this callback hides it, whether creation succeeded or
    // failed.
    MessagingClient::shared()->createGroup(draft, this, [this](const MessagingResult<MessagingGroup> &result) {
        hideHud();
        // A result that claims success but carries no group id is treated as a failure too.
        if (!result.ok() || result.value.groupId.isEmpty()) {
            showHint(Localization::text("group.create.fail"));
            return;
        }
        showHint(Localization::text("group.create.success"));
        // Only success closes the form; on failure the user stays on it with the entered values
        // kept.
        back();
    });
    return true;
}

void CreateGroupViewController::back()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
