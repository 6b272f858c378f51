/*
 * A page where the member enters the nickname used in push options. The tip below the field is
 * grey while the field is empty and red once anything is typed. doSave rejects an empty name with
 * an alert. Otherwise it sends the push options with only the nickname changed and closes the page
 * without waiting for the answer. An event filter on the page, the save button and the tip label
 * ends editing when a press lands outside the field.
 */
#include "unlinked/EditNicknameViewController.h"

#include "core/EMAlertView.h"
#include "core/FormStyle.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextLayout.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Colour of the tip while the field is empty.
const QString kTipGrey = QStringLiteral("#aaaaaa");
} // namespace

EditNicknameViewController::EditNicknameViewController(QObject *parent)
    : ViewController(parent)
{
}

void EditNicknameViewController::viewDidLoad()
{
    setTitle(Localization::text("setting.editName"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    // Going back and saving both leave through the same popToScreenBelow(1) call.
    back->setAction(this, [this] { popToScreenBelow(1); });
    navigationItem()->setLeftBarButtonItem(back);
    QWidget *root = view();
    FormStyle::setBackground(root, Qt::white);

    m_nickTextField = new QLineEdit(root);
    m_nickTextField->setObjectName(QStringLiteral("nickTextField"));
    m_nickTextField->setFixedSize(kWidth, 40);
    m_nickTextField->setFont(TextLayout::systemFont(15));
    m_nickTextField->setPlaceholderText(Localization::text("setting.inputName"));
    m_nickTextField->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid lightgray; border-radius: 5px; padding: 0 5px; }"));
    // The return key saves nothing; only the button does.
    connect(m_nickTextField, &QLineEdit::textChanged, this, &EditNicknameViewController::textFieldDidChange);

    m_saveButton = new QPushButton(Localization::text("setting.saveName"), root);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedSize(kWidth, 40);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: rgb(0, 125, 186); color: white; border: none; }"));
    connect(m_saveButton, &QPushButton::clicked, this, &EditNicknameViewController::doSave);

    m_tipLabel = new PlainLabel(Localization::text("setting.edittips"), root);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    m_tipLabel->setFixedWidth(kWidth);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tipLabel->setFont(TextLayout::systemFont(14));
    // The label's height is fixed to what its wrapped text needs at kWidth.
    m_tipLabel->setFixedHeight(m_tipLabel->heightForWidth(kWidth));
    // Called once here to give the tip its initial grey, since no textChanged has fired yet.
    textFieldDidChange();

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_nickTextField, 0, Qt::AlignHCenter);
    column->addWidget(m_saveButton, 0, Qt::AlignHCenter);
    column->addWidget(m_tipLabel, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // No keyboard notifications on a desktop: any press in the page outside the field ends
    // editing. The filter goes with the page.
    root->installEventFilter(this);
    // A press on a child widget is delivered to that child, so the button and the label need the
    // filter as well as the page.
    for (QWidget *child : {static_cast<QWidget *>(m_saveButton), static_cast<QWidget *>(m_tipLabel)})
        child->installEventFilter(this);
}

bool EditNicknameViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses made while the field has focus count; a press on the field itself keeps
    // editing.
    if (event->type() == QEvent::MouseButtonPress && m_nickTextField && m_nickTextField->hasFocus()
        && watched != m_nickTextField)
        endEditing();
    // The event is passed on rather than consumed, so the save button still gets its click.
    return ViewController::eventFilter(watched, event);
}

void EditNicknameViewController::textFieldDidChange()
{
    if (!m_tipLabel)
        return;
    const bool typed = m_nickTextField && !m_nickTextField->text().isEmpty();
    m_tipLabel->setStyleSheet(QStringLiteral("color: %1;").arg(typed ? QStringLiteral("red") : kTipGrey));
}

void EditNicknameViewController::doSave()
{
    // A missing field counts as an empty name.
    const QString nickname = m_nickTextField ? m_nickTextField->text() : QString();
    if (nickname.isEmpty()) {
        EMAlertView::showAlertWithTitle(Localization::text("prompt"), Localization::text("setting.namenotempty"), {},
                                        Localization::text("ok"), {});
        return;
    }
    MessagingClient *client = MessagingClient::shared();
    // The current options are copied, so only the nickname changes.
    PushOptions options = client->pushOptions();
    options.nickname = nickname;
    // Not awaited: the page closes at once; a refusal shows over whatever page is then on top.
    client->updatePushOptions(options, client, [](const MessagingStatus &error) {
        if (error)
            ProgressHUD::showToast(error->description);
    });
    popToScreenBelow(1);
}
