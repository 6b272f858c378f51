#pragma once

#include "platform/messaging/MessagingGroup.h"
#include "platform/ui/ViewController.h"

#include <QLineEdit>
#include <QPointer>

// A group's subject: the owner edits and saves it; anyone else reads it in a disabled field.
class GroupSubjectChangingViewController : public ViewController {
    Q_OBJECT
public:
    explicit GroupSubjectChangingViewController(const MessagingGroup &group, QObject *parent = nullptr);

    const MessagingGroup &group() const { return m_group; }
    bool isOwner() const { return m_isOwner; }
    QLineEdit *subjectField() const { return m_subjectField; }

    // Sends the field's text and leaves at once; a refusal still reaches the member as a toast.
    void save();
    void back();

protected:
    void viewDidLoad() override;

private:
    MessagingGroup m_group;
    bool m_isOwner = false;
    QPointer<QLineEdit> m_subjectField;
};
