#pragma once

#include "core/EMTextView.h"
#include "member/My_FieldEditorController.h"

#include <QPointer>

// The signature and favourite-card-type editors: one multi-line field with a grey hint and a
// "确定" button.
class My_TextFieldEditor : public My_FieldEditorController {
    Q_OBJECT
public:
    EMTextView *tv() const { return m_tv; }
    // "确定": the hint showing only prompts; anything else (an emptied field still being
    // edited included) is sent.
    void completeMethod();

protected:
    struct Field {
        QString title;
        QString hint;
        QString key;
        QString success;
        int row;
    };
    My_TextFieldEditor(const Field &field, QObject *parent);
    void viewDidLoad() override;
    // The value the field starts with.
    virtual QString currentValue() const = 0;

private:
    Field m_field;
    QPointer<EMTextView> m_tv;
};
