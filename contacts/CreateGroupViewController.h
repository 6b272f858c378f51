#pragma once

#include "core/EMChooseViewDelegate.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "core/EMTextView.h"

// The form for a new group: a name, a description, private or public, and whether members
// may invite (private) or anyone may join (public). The right button picks the invitees;
// finishing the chooser creates the group, and the form closes once it exists.
class CreateGroupViewController : public ViewController, public EMChooseViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxUsers = 200;

    explicit CreateGroupViewController(QObject *parent = nullptr);

    bool isPublic() const { return m_isPublic; }
    bool isMemberOn() const { return m_isMemberOn; }
    // The style the two switches stand for.
    GroupStyle groupStyle() const;
    QLineEdit *textField() const { return m_textField; }
    EMTextView *textView() const { return m_textView; }
    QCheckBox *groupTypeSwitch() const { return m_groupTypeSwitch; }
    QCheckBox *groupMemberSwitch() const { return m_groupMemberSwitch; }
    QLabel *groupTypeLabel() const { return m_groupTypeLabel; }
    QLabel *groupMemberTitleLabel() const { return m_groupMemberTitleLabel; }
    QLabel *groupMemberLabel() const { return m_groupMemberLabel; }

    void addContacts();
    void back();

    bool viewControllerDidFinishSelectedSources(EMChooseViewController *controller, const QStringList &sources) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutControls();
    void groupTypeChange();
    void groupMemberChange();

    bool m_isPublic = false;
    bool m_isMemberOn = false;
    QPointer<QLineEdit> m_textField;
    QPointer<EMTextView> m_textView;
    QPointer<QWidget> m_switchView;
    QPointer<QCheckBox> m_groupTypeSwitch;
    QPointer<QCheckBox> m_groupMemberSwitch;
    QPointer<QLabel> m_groupTypeLabel;
    QPointer<QLabel> m_groupMemberTitleLabel;
    QPointer<QLabel> m_groupMemberLabel;
};
