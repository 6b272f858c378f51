/*
 * Shows a group's subject in a one-line field and lets the group's owner send an edited subject to
 * the messaging service. The owner flag is worked out once, at construction, by comparing the
 * group's owner with the signed-in user name. viewDidLoad uses that flag to decide whether a save
 * button exists and whether the field can be edited. Saving hands the text to the service and pops
 * the screen at once, and the reply comes later through a callback. back() clears the field's
 * focus before popping.
 */
#include "contacts/GroupSubjectChangingViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QVBoxLayout>

GroupSubjectChangingViewController::GroupSubjectChangingViewController(const MessagingGroup &group, QObject *parent)
    : ViewController(parent)
    , m_group(group)
    , m_isOwner(group.owner == MessagingClient::shared()->loginInfo().username)
{
}

void GroupSubjectChangingViewController::viewDidLoad()
{
    setTitle(Localization::text("title.groupSubjectChanging"));
    QWidget *root = view();
    root->setObjectName(QStringLiteral("GroupSubjectChanging"));
    root->setStyleSheet(QStringLiteral("#GroupSubjectChanging { background: white; }"));
    auto *backItem = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    backItem->setAction(this, [this] { back(); });
    navigationItem()->setLeftBarButtonItem(backItem);
    // Only the owner gets a save button, so the bar can only reach save() for the owner.
    if (m_isOwner) {
        auto *saveItem = new BarButtonItem(Localization::text("save"));
        saveItem->setAction(this, [this] { save(); });
        navigationItem()->setRightBarButtonItem(saveItem);
    }

    m_subjectField = new QLineEdit(root);
    m_subjectField->setObjectName(QStringLiteral("subjectField"));
    m_subjectField->setPlaceholderText(Localization::text("group.setting.subject"));
    m_subjectField->setText(m_group.subject);
    m_subjectField->setTextMargins(5, 0, 5, 0);
    m_subjectField->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid rgb(200, 200, 200); border-radius: 5px; background: white; color: black; }"
        "QLineEdit:disabled { color: rgb(120, 120, 120); }"));
    // A disabled field still shows the subject, in the grey text colour set in the style sheet
    // above.
    m_subjectField->setEnabled(m_isOwner);
    m_subjectField->setFixedHeight(40);
    // 20 from each side at any width of the screen.
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(20, 80, 20, 0);
    column->addWidget(m_subjectField);
    column->addStretch();
    // Return only drops focus. It does not save, so the owner still has to press save.
    connect(m_subjectField, &QLineEdit::returnPressed, this, [this] { m_subjectField->clearFocus(); });
}

void GroupSubjectChangingViewController::save()
{
    // The screen goes at once but lives on for the answer: only a refusal is shown.
    MessagingClient::shared()->setGroupSubject(m_group.groupId, m_subjectField->text(), this,
                                               [this, keep = hold()](const MessagingResult<MessagingGroup> &result) {
                                                   // Success needs nothing here, because the screen has
                                                   // already gone.
                                                   if (!result.ok())
                                                       showHint(result.error->description);
                                               });
    // The pop runs before any reply arrives, so a failed change is reported only by the hint,
    // never by staying on the screen.
    back();
}

void GroupSubjectChangingViewController::back()
{
    // m_subjectField is a QPointer, so this check also covers a call before viewDidLoad built the
    // field or after the field was destroyed.
    if (m_subjectField && m_subjectField->hasFocus())
        m_subjectField->clearFocus();
    // Without a navigation controller nothing happens and the screen stays.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
