/*
 * Builds the one-field text editor page from its Field description. The typed text goes to the
 * base class's submit, together with the field's key, its success notice and the profile row to
 * redraw.
 */
#include "member/My_TextFieldEditor.h"

#include "core/EMTextView.h"
#include "core/NoticeHUD.h"

#include <QVBoxLayout>

My_TextFieldEditor::My_TextFieldEditor(const Field &field, QObject *parent)
    : My_FieldEditorController(parent)
    , m_field(field)
{
}

void My_TextFieldEditor::viewDidLoad()
{
    setUpEditor(m_field.title);
    setSubmitItem(QStringLiteral("确定"), [this] { completeMethod(); });
    m_tv = new EMTextView(view());
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setFixedHeight(180);
    m_tv->setStyleSheet(QStringLiteral("background: white; font-size: 16px; border: none;"));
    m_tv->setPlaceholder(m_field.hint);
    // currentValue() is called from viewDidLoad rather than from the constructor, so the subclass
    // override applies and a value set before the page loads fills the view.
    m_tv->setText(currentValue());
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(10, 10, 10, 0);
    column->addWidget(m_tv);
    column->addStretch();
}

void My_TextFieldEditor::completeMethod()
{
    if (!m_tv)
        return;
    // A showing placeholder means nothing was typed, so the hint is shown again as a prompt and
    // nothing is sent.
    if (m_tv->isShowingPlaceholder()) {
        NoticeHUD::showPrompt(m_field.hint);
        return;
    }
    submit(m_field.key, m_tv->text(), m_field.success, m_field.row);
}
