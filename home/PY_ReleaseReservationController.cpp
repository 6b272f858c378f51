/*
 * Builds the invitation form and publishes it. viewDidLoad stacks tagged rows inside a scroll
 * area, and field() and button() find them again by tag. Picker rows send their taps to
 * clickButtonMethod. That opens a date popup, an action sheet or a pushed picker screen, whose
 * choice returns through a delegate callback into m_pg, m_playTypeName, m_playType, m_gender,
 * m_xfType or m_friends. releaseResMethod checks the required fields, sends them with the stored
 * choices, and on success messages each chosen friend and closes the form. The card type must be
 * chosen before the play.
 */
#include "home/PY_ReleaseReservationController.h"

#include "core/AgreementView.h"
#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DatePopup.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "core/Popupwindow.h"
#include "home/CardFriendsCustomController.h"
#include "home/Home_PGListController.h"
#include "home/PY_PlaySearchController.h"
#include "platform/foundation/Format.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ViewTag.h"

#include <QDebug>
#include <QGridLayout>
#include <QVBoxLayout>

namespace {
const QColor kText(QStringLiteral("#454545"));
const QString kGrey = QStringLiteral("#ececec");

QLineEdit *formField(QWidget *row, int tag, const QString &placeholder)
{
    QLineEdit *field = FormStyle::makeField(placeholder, row);
    ViewTag::set(field, tag);
    field->setStyleSheet(QStringLiteral("font-size: 16px; background: transparent;"));
    FormStyle::setTextColor(field, kText);
    return field;
}

// A missing key and a null value both give an empty string.
QString recordText(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : value.toString();
}
} // namespace

PY_ReleaseReservationController::PY_ReleaseReservationController(QObject *parent)
    : ViewController(parent)
{
}

QLineEdit *PY_ReleaseReservationController::field(int tag) const
{
    // Gives null before viewDidLoad has built m_form, or when the tag belongs to a widget of
    // another type.
    return m_form ? qobject_cast<QLineEdit *>(ViewTag::viewWithTag(m_form, tag)) : nullptr;
}

QPushButton *PY_ReleaseReservationController::button(int tag) const
{
    return m_form ? qobject_cast<QPushButton *>(ViewTag::viewWithTag(m_form, tag)) : nullptr;
}

QWidget *PY_ReleaseReservationController::makeRow(QWidget *parent, int row, const QString &title, int height)
{
    auto *strip = new QWidget(parent);
    strip->setFixedHeight(height);
    strip->setObjectName(QStringLiteral("row%1").arg(row));
    // An untitled row is a bare strip used as a gap and is returned itself. A titled row returns
    // its inner panel, so callers add body->parentWidget() for those.
    if (title.isEmpty())
        return strip;
    // White rows inset 5 on each side, a caption on the left and a line along the bottom.
    auto *body = FormStyle::makePanel(strip);
    auto *inset = new QVBoxLayout(strip);
    inset->setContentsMargins(5, 0, 5, 0);
    inset->addWidget(body);
    auto *caption = new PlainLabel(title, body);
    caption->setObjectName(QStringLiteral("caption"));
    // The caption's 10 + 70 ends before the left margin of 90 at which fields and picker values
    // start.
    caption->setGeometry(10, 0, 70, 50);
    FormStyle::setTextColor(caption, kText);
    caption->setStyleSheet(QStringLiteral("font-size: 16px; color: #454545;"));
    auto *line = FormStyle::makeLine(body);
    line->setObjectName(QStringLiteral("line"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch keeps the line at the bottom; row content is inserted at index 0, above it.
    column->addStretch();
    column->addWidget(line);
    return body;
}

QLineEdit *PY_ReleaseReservationController::addField(QWidget *row, int tag, const QString &placeholder, int rightInset)
{
    QLineEdit *field = formField(row, tag, placeholder);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(90, 3, rightInset, 0);
    grid->addWidget(field, 0, 0);
    // The grid takes the row's first layout slot, which viewDidLoad later reads back as the place
    // row's grid.
    static_cast<QVBoxLayout *>(row->layout())->insertLayout(0, grid);
    return field;
}

void PY_ReleaseReservationController::addPickerButton(QWidget *row, QWidget *value, int tag)
{
    auto *line = new QWidget(row);
    static_cast<QVBoxLayout *>(row->layout())->insertWidget(0, line, 1);
    // This is the label makeRow named "caption"; the button laid out over the row covers caption,
    // value and arrow.
    auto *caption = row->findChild<QLabel *>(QStringLiteral("caption"), Qt::FindDirectChildrenOnly);
    QPushButton *button = FormStyle::layOutPickerRow(line, caption, value, 10, 90);
    ViewTag::set(button, tag);
    connect(button, &QPushButton::clicked, this, [this, tag] { clickButtonMethod(tag); });
}

void PY_ReleaseReservationController::viewDidLoad()
{
    setTitle(QStringLiteral("发布邀约"));
    FormStyle::setUpScreen(this, QStringLiteral("#009e6f"), [this] { backPage(); });

    m_scrollView = FormStyle::makeScrollView(view());
    // The form has no parent until the scroll area takes it in setWidget below.
    m_form = new QWidget;
    FormStyle::setBackground(m_form, QColor(kGrey));
    auto *rows = new QVBoxLayout(m_form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // The caller tags row r 100 + 10 × r. A picker row gets a read-only field for the chosen text
    // and a button tagged one above it: for row 6 "对象", field 160 and button 161.
    auto fieldRow = [this, rows](int row, const QString &title, int tag, bool picker) {
        QWidget *body = makeRow(m_form, row, title, 50);
        rows->addWidget(body->parentWidget());
        // For "时间" this gives "请输入时间".
        const QString placeholder = Format::string(QStringLiteral("请输入%@"), title);
        if (!picker) {
            addField(body, tag, placeholder, 10);
            return body;
        }
        // The field only shows what was picked.
        QLineEdit *shown = formField(body, tag, placeholder);
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
        addPickerButton(body, shown, tag + 1);
        return body;
    };
    rows->addWidget(makeRow(m_form, 0, QString(), 5));
    fieldRow(1, QStringLiteral("时间"), TimeField, true);
    // The place is typed, not picked; its grid is widened below to hold the hall button.
    QWidget *place = fieldRow(2, QStringLiteral("地点"), PlaceField, false);
    field(PlaceField)->setPlaceholderText(QStringLiteral("请输入地点或选择牌馆"));
    static_cast<QGridLayout *>(place->layout()->itemAt(0)->layout())->setContentsMargins(90, 3, 80, 0);
    m_selectPG = FormStyle::makeGreenButton(QStringLiteral("选择牌馆"), 3, place);
    m_selectPG->setObjectName(QStringLiteral("selectPG"));
    m_selectPG->setStyleSheet(m_selectPG->styleSheet() + QStringLiteral("QPushButton { font-size: 14px; }"));
    // As wide as its title and the style's padding need: a fixed 70 cut its last character.
    m_selectPG->setFixedHeight(30);
    m_selectPG->setMinimumWidth(70);
    connect(m_selectPG, &QPushButton::clicked, this, &PY_ReleaseReservationController::selectPG);
    auto *placeGrid = static_cast<QGridLayout *>(place->layout()->itemAt(0)->layout());
    // The hall button sits in the grid's second column beside the field, so the grid's right
    // margin is only the row's inset.
    placeGrid->setContentsMargins(90, 3, 5, 0);
    placeGrid->addWidget(m_selectPG, 0, 1, Qt::AlignVCenter);
    rows->addWidget(makeRow(m_form, 3, QString(), 5));
    fieldRow(4, QStringLiteral("牌类"), CardTypeField, true);
    fieldRow(5, QStringLiteral("玩法"), PlayField, true);
    fieldRow(6, QStringLiteral("对象"), TargetField, true);
    fieldRow(7, QStringLiteral("人数"), CountField, false);
    // The number pad: digits only, whatever keyboard the member has.
    FormStyle::setKeyboard(field(CountField), Qt::ImhDigitsOnly);
    fieldRow(8, QStringLiteral("类型"), PayerField, true);

    QWidget *note = makeRow(m_form, 9, QStringLiteral("备注"), 100);
    rows->addWidget(note->parentWidget());
    m_note = new EMTextView(note);
    ViewTag::set(m_note, NoteView);
    m_note->setStyleSheet(QStringLiteral("background: transparent; font-size: 16px; border: none;"));
    m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note->setPlaceholder(QStringLiteral("请输入备注（选填）"));
    // The note's grid takes the row's stretch, so the text view fills the 100-high row above its
    // bottom line.
    auto *noteGrid = new QGridLayout;
    noteGrid->setContentsMargins(85, 3, 0, 1);
    noteGrid->addWidget(m_note, 0, 0);
    static_cast<QVBoxLayout *>(note->layout())->insertLayout(0, noteGrid, 1);

    rows->addWidget(makeRow(m_form, 10, QString(), 5));
    QWidget *friends = makeRow(m_form, 11, QStringLiteral("邀请好友"), 50);
    rows->addWidget(friends->parentWidget());
    m_friendsLabel = new PlainLabel(QStringLiteral("请选择牌友"), friends);
    m_friendsLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColours::secondaryText().name()));
    // The label is the value shown in the row; the chosen friends are kept in m_friends, not in a
    // field.
    addPickerButton(friends, m_friendsLabel, FriendsButton);

    auto *warning = new PlainLabel(QStringLiteral("温馨提示：健康娱乐 严禁赌博"), m_form);
    warning->setFixedHeight(40);
    warning->setContentsMargins(10, 0, 10, 0);
    warning->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColours::secondaryText().name()));
    rows->addWidget(warning);
    rows->addStretch();
    m_scrollView->setWidget(m_form);

    // The publish button sits below the scroll area, so it stays in view while the form scrolls.
    // It calls releaseResMethod directly, without the agreement.
    m_publish = new QPushButton(QStringLiteral("发布"), view());
    m_publish->setObjectName(QStringLiteral("publishButton"));
    m_publish->setFixedSize(120, 40);
    m_publish->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none; border-radius: 3px;"
                                            " font-size: 16px; }"));
    connect(m_publish, &QPushButton::clicked, this, &PY_ReleaseReservationController::releaseResMethod);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 5, 10, 5);
    bar->addStretch();
    bar->addWidget(m_publish);
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scrollView, 1);
    layout->addLayout(bar);
}

void PY_ReleaseReservationController::clickButtonMethod(int tag)
{
    // Ends any typing first, so the keyboard is down before a popup, sheet or pushed screen
    // appears.
    endEditing();
    switch (tag) {
    case TimeButton:
        createDatePickerView();
        return;
    case CardTypeButton:
        getPlayNames();
        return;
    case PlayButton: {
        // Plays are listed per card type, so none can be offered until a card type is chosen.
        if (m_playTypeName.isEmpty()) {
            hideHud();
            showHint(QStringLiteral("请先选择牌类"));
            return;
        }
        NavigationController *navigation = navigationController();
        if (!navigation)
            return;
        auto *picker = new PY_PlaySearchController;
        // The id must be set before the push: the picker asks the server when its view loads and
        // asks nothing without an id.
        picker->setPlayTypeId(Format::string(QStringLiteral("%@"), recordText(m_playTypeName, QStringLiteral("id"))));
        picker->setPlayTypeDelegate(this);
        navigation->pushViewController(picker, true);
        return;
    }
    case TargetButton:
        // The sheet's tag, one above its button, tells sheetChosen which value to store.
        showSheet(TargetSheet, QStringLiteral("选择邀约对象"),
                  {QStringLiteral("男女不限"), QStringLiteral("仅限男"), QStringLiteral("仅限女"), QStringLiteral("限好友")});
        return;
    case PayerButton:
        showSheet(PayerSheet, QStringLiteral("选择消费类型"), {QStringLiteral("AA制"), QStringLiteral("我请客"), QStringLiteral("你请客")});
        return;
    case FriendsButton:
        if (NavigationController *navigation = navigationController()) {
            auto *chooser = new CardFriendsCustomController;
            chooser->setCardFriendsDelegate(this);
            navigation->pushViewController(chooser, true);
        }
        return;
    default:
        return;
    }
}

QWidget *PY_ReleaseReservationController::timePanel() const
{
    return m_timePopup ? m_timePopup->box() : nullptr;
}

DatePicker *PY_ReleaseReservationController::datePicker() const
{
    return m_timePopup ? m_timePopup->datePicker() : nullptr;
}

void PY_ReleaseReservationController::createDatePickerView()
{
    // Starts at the app's time and reopens where it was left, whichever button closed it.
    if (!m_timePopup) {
        m_timePopup = new DatePopup(this, DatePicker::Mode::DateAndTime);
        m_timePopup->setBounds(QDate(), QDate());
        m_timePopup->setConfirmed(this, [this](const QDate &) { getTimeValue(); });
    }
    m_timePopup->show();
}

void PY_ReleaseReservationController::getTimeValue()
{
    Popupwindow::shareInstance()->hide();
    // The field holds the picked moment in kTimeFormat, minutes included, and publishing sends
    // that text as inviteTime.
    if (m_timePopup && field(TimeField))
        field(TimeField)->setText(m_timePopup->dateTime().toString(kTimeFormat));
}

void PY_ReleaseReservationController::qxGetTimeValue()
{
    // Closing without confirming leaves the time field as it was.
    Popupwindow::shareInstance()->hide();
}

void PY_ReleaseReservationController::getPlayNames()
{
    // Card types are fetched once per form. An empty answer leaves the cache empty, so the next
    // tap asks again.
    if (!m_playTypeNames.isEmpty()) {
        showPlayTypeSheet();
        return;
    }
    ServerRequest request;
    request.path = QStringLiteral("shop/playType.html");
    request.waiting = ServerRequest::Waiting::HudInView;
    AppServer::send(this, request, [this](const ServerReply &reply) {
        QVariantList types;
        for (const QVariant &item : reply.dataList()) {
            if (item.typeId() == QMetaType::QVariantMap)
                types.append(item);
        }
        m_playTypeNames = types;
        if (!m_playTypeNames.isEmpty())
            showPlayTypeSheet();
    });
}

void PY_ReleaseReservationController::showPlayTypeSheet()
{
    QStringList names;
    // Names keep m_playTypeNames' order, so the sheet index picks the matching record in
    // sheetChosen.
    for (const QVariant &type : std::as_const(m_playTypeNames))
        names.append(recordText(type.toMap(), QStringLiteral("name")));
    showSheet(CardTypeSheet, QStringLiteral("选择牌类"), names);
}

void PY_ReleaseReservationController::showSheet(int tag, const QString &title, const QStringList &entries)
{
    auto *sheet = new ActionSheet(title, QStringLiteral("取消"), QString(), entries);
    sheet->setTag(tag);
    sheet->setHandler(this, [this, tag, sheet](int index) {
        // The cancel button chooses nothing and leaves every field as it was.
        if (index != sheet->cancelButtonIndex())
            sheetChosen(tag, index, sheet->buttonTitleAtIndex(index));
    });
    sheet->showInView(view());
}

void PY_ReleaseReservationController::sheetChosen(int tag, int index, const QString &title)
{
    switch (tag) {
    case TargetSheet:
        // Target and payer are stored as their position in the sheet, 0 for the first entry, and
        // sent as gender and paymentType.
        m_gender = index;
        break;
    case PayerSheet:
        m_xfType = index;
        break;
    case CardTypeSheet:
        // An index outside the cached list changes neither the choice nor the field.
        if (index < 0 || index >= m_playTypeNames.size())
            return;
        m_playTypeName = m_playTypeNames.at(index).toMap();
        break;
    default:
        return;
    }
    // Sheet tags sit two above their field, so 162 fills 160, 142 fills 140 and 182 fills 180.
    if (QLineEdit *shown = field(tag - 2))
        shown->setText(title);
}

void PY_ReleaseReservationController::selectPG()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *halls = new Home_PGListController;
    halls->setSelectPG(1);
    halls->setPgListDelegate(this);
    navigation->pushViewController(halls, true);
}

void PY_ReleaseReservationController::callBackPGDic(const QVariantMap &hall)
{
    // The hall is kept for its xpoint and ypoint. The field shows its address followed directly by
    // its name, with no separator.
    m_pg = hall;
    if (QLineEdit *place = field(PlaceField))
        place->setText(Format::string(QStringLiteral("%@%@"), recordText(hall, QStringLiteral("address")), recordText(hall, QStringLiteral("name"))));
}

void PY_ReleaseReservationController::callBackPlaySearchController(const QVariantMap &play)
{
    // Its "id" becomes playTypeId when publishing.
    m_playType = play;
    if (QLineEdit *shown = field(PlayField))
        shown->setText(recordText(play, QStringLiteral("name")));
}

void PY_ReleaseReservationController::callBackCardFriendsSelect(const QVariantList &friends)
{
    // Replaced whole on each callback; read when publishing, for friendIds and for the chat
    // messages.
    m_friends = friends;
}

void PY_ReleaseReservationController::xieyi()
{
    // The window holds the dialog until one of its buttons takes it off.
    auto *agreement = new AgreementView;
    agreement->setAgreementDelegate(this);
    agreement->showView();
}

void PY_ReleaseReservationController::callBackAgreementView(bool agreed)
{
    // Declining does nothing, and the form stays open.
    if (agreed)
        releaseResMethod();
}

void PY_ReleaseReservationController::releaseResMethod()
{
    // One invitation per tap while one is out.
    if (m_publishing)
        return;
    // The fields are checked in this order and only the first empty one is prompted. The card type
    // is not listed because the play cannot be set without it; the note and friends are optional.
    const QList<QPair<int, QString>> checks{
        {TimeField, QStringLiteral("请选择时间")},      {PlaceField, QStringLiteral("请填写地点")},
        {PlayField, QStringLiteral("请选择玩法")},      {TargetField, QStringLiteral("请选择邀约对象")},
        {CountField, QStringLiteral("请填写人数")},     {PayerField, QStringLiteral("请选择消费类型")},
    };
    for (const auto &check : checks) {
        QLineEdit *shown = field(check.first);
        if (!shown || shown->text().isEmpty()) {
            NoticeHUD::showPrompt(check.second);
            return;
        }
    }
    QStringList usernames;
    for (const QVariant &entry : std::as_const(m_friends))
        usernames.append(recordText(entry.toMap(), QStringLiteral("username")));
    // Two friends "u1" and "u2" give friendIds "u1,u2"; no friends give an empty string.
    const QVariantMap parameters{
        {QStringLiteral("memberId"), recordText(AppConfig::getUserInfo(), QStringLiteral("id"))},
        {QStringLiteral("inviteTime"), field(TimeField)->text()},
        {QStringLiteral("memNumber"), field(CountField)->text()},
        {QStringLiteral("address"), field(PlaceField)->text()},
        {QStringLiteral("gender"), Format::string(QStringLiteral("%d"), m_gender)},
        {QStringLiteral("paymentType"), Format::string(QStringLiteral("%d"), m_xfType)},
        // The note is optional, as its prompt says; the grey prompt itself is no note.
        {QStringLiteral("desc"), m_note ? m_note->text() : QString()},
        {QStringLiteral("friendIds"), usernames.join(u',')},
        {QStringLiteral("playTypeId"), Format::string(QStringLiteral("%@"), recordText(m_playType, QStringLiteral("id")))},
        // A typed place has no hall: both are sent empty.
        {QStringLiteral("xpoint"), recordText(m_pg, QStringLiteral("xpoint"))},
        {QStringLiteral("ypoint"), recordText(m_pg, QStringLiteral("ypoint"))},
    };
    // The parameters are logged only in redacted form.
    qDebug().noquote() << "======parameters:" << AppServer::redactedForLog(parameters);
    ServerRequest request;
    request.path = QStringLiteral("shop/invite/publishInvite.ajax");
    request.parameters = parameters;
    // Set just before sending and cleared only by the last callback passed to send, so taps in
    // between return at the top.
    m_publishing = true;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            NoticeHUD::showSuccess(QStringLiteral("发布成功"));
            // Told through the messaging service's re-send, as before; the outcome is not followed.
            MessagingClient *client = MessagingClient::shared();
            for (const QVariant &entry : std::as_const(m_friends)) {
                const QString username = recordText(entry.toMap(), QStringLiteral("username"));
                // Friends without a username get no message.
                if (!username.isEmpty())
                    client->resend(Message::make(username, ChatType::Single, MessageBody::forText(kFriendMessage)));
            }
            // The form closes once the messages are handed to the client.
            backPage();
        },
        [this] { m_publishing = false; });
}

void PY_ReleaseReservationController::backPage()
{
    endEditing();
    popToScreenBelow(1);
}
