/*
 * The invitation filter: gender buttons and picker rows for play, time and payer. Each choice is
 * written, as it is made, into the map returned by state(). Gender, time and payer are stored as
 * decimal index strings into m_buttons, m_times and m_payers, where "0" is "不限"; the play is
 * stored as its id and its name. viewDidLoad reads the same map back to show earlier choices, and
 * "确认" hands the map to the delegate before the screen pops.
 */
#include "home/PY_SearchController.h"

#include "core/FormStyle.h"
#include "core/ShowCustomView.h"
#include "home/PY_PlaySearchController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ViewTag.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Gender buttons are tagged 100, 101 and 102 in m_buttons' order, so a tag minus this value is the
// stored index.
constexpr int kFirstGenderTag = 100;
const QColor kSearchText(QStringLiteral("#454545"));

QString genderStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: #009e6f; color: white; border: none; font-size: 16px; }")
                    : QStringLiteral("QPushButton { background: white; color: #454545; border: none; font-size: 16px; }");
}

int storedIndex(const QVariantMap &state, const QString &key)
{
    // A missing or non-numeric value reads as 0, the "不限" entry.
    return state.value(key).toString().toInt();
}
} // namespace

PY_SearchController::PY_SearchController(QObject *parent)
    : ViewController(parent)
    , m_buttons{QStringLiteral("不限"), QStringLiteral("男"), QStringLiteral("女")}
    , m_times{QStringLiteral("不限"), QStringLiteral("今天"), QStringLiteral("明天"), QStringLiteral("一周内")}
    , m_payers{QStringLiteral("不限"), QStringLiteral("AA制"), QStringLiteral("我请客"), QStringLiteral("你请客")}
{
}

QVariantMap &PY_SearchController::state()
{
    // Created empty on first use if no map is held. Every choice goes through this reference, so
    // all of them land in the map the pointer refers to.
    if (!m_selectParam)
        m_selectParam = std::make_shared<QVariantMap>();
    return *m_selectParam;
}

void PY_SearchController::viewDidLoad()
{
    setTitle(QStringLiteral("筛选"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    auto *confirm = new BarButtonItem(QStringLiteral("确认"));
    confirm->setAction(this, [this] { submiteButtonClick(); });
    navigationItem()->setRightBarButtonItem(confirm);

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);

    m_topView = new QWidget(view());
    m_topView->setObjectName(QStringLiteral("topView"));
    m_topView->setFixedHeight(45);
    auto *genders = new QHBoxLayout(m_topView);
    genders->setContentsMargins(0, 0, 0, 0);
    genders->setSpacing(2);
    const int stored = storedIndex(state(), QStringLiteral("gender"));
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto *button = new QPushButton(m_buttons.at(i), m_topView);
        ViewTag::set(button, kFirstGenderTag + i);
        button->setCheckable(true);
        // A stored "2" checks "女"; an index outside the three buttons leaves none checked.
        button->setChecked(i == stored);
        button->setStyleSheet(genderStyle(i == stored));
        button->setFixedHeight(45);
        connect(button, &QPushButton::clicked, this, [this, button] { topButtonClick(button); });
        genders->addWidget(button);
    }
    column->addWidget(m_topView);

    auto *rows = FormStyle::makePanel(view());
    auto *rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QLineEdit *wfText = nullptr, *timeText = nullptr, *mdText = nullptr;
    QPushButton *wfButton = nullptr, *timeButton = nullptr, *mdButton = nullptr;
    // The play row gets tag 0, which makeRow leaves unset. The time and payer fields are tagged so
    // their pickers can be told apart.
    QWidget *play = makeRow(QStringLiteral("玩法"), wfText, wfButton, 0);
    QWidget *time = makeRow(QStringLiteral("时间"), timeText, timeButton, kTimeField);
    QWidget *payer = makeRow(QStringLiteral("买单"), mdText, mdButton, kPayerField);
    FormStyle::stackWithLines(rowLayout, rows, {play, time, payer});
    column->addWidget(rows);
    column->addStretch();
    m_wfText = wfText;
    m_wfButton = wfButton;
    m_timeText = timeText;
    m_timeButton = timeButton;
    m_mdText = mdText;
    m_mdButton = mdButton;
    m_wfLab = play->findChild<QLabel *>();
    m_timeLab = time->findChild<QLabel *>();
    m_mdLab = payer->findChild<QLabel *>();
    m_wfText->setPlaceholderText(QStringLiteral("选择玩法"));
    connect(m_wfButton, &QPushButton::clicked, this, &PY_SearchController::wfButtonClick);
    connect(m_timeButton, &QPushButton::clicked, this, &PY_SearchController::timeButtonClick);
    connect(m_mdButton, &QPushButton::clicked, this, &PY_SearchController::mdButtonClick);

    // value() with a default makes an out-of-range stored index show "不限" instead of failing.
    m_timeText->setText(m_times.value(storedIndex(state(), QStringLiteral("time")), m_times.first()));
    m_mdText->setText(m_payers.value(storedIndex(state(), QStringLiteral("payer")), m_payers.first()));
    // A play still applied is named, so the member sees what narrows the list.
    if (state().contains(QStringLiteral("playId")))
        m_wfText->setText(state().value(kPlayNameKey).toString());
}

QWidget *PY_SearchController::makeRow(const QString &caption, QLineEdit *&text, QPushButton *&button, int fieldTag)
{
    auto *row = new QWidget(view());
    row->setFixedHeight(50);
    auto *label = new PlainLabel(caption, row);
    // In the size of the gender buttons above, as the other forms' rows.
    label->setStyleSheet(QStringLiteral("font-size: 16px;"));
    FormStyle::setTextColor(label, kSearchText);
    text = FormStyle::makeField(QString(), row);
    text->setStyleSheet(QStringLiteral("font-size: 16px; background: transparent;"));
    text->setReadOnly(true);
    text->setFocusPolicy(Qt::NoFocus);
    FormStyle::setTextColor(text, kSearchText);
    if (fieldTag)
        ViewTag::set(text, fieldTag);
    // The field is named after its caption, for example "时间".
    text->setObjectName(caption);
    // The whole row, caption included, opens the picker; its arrow stands at the right end.
    button = FormStyle::layOutPickerRow(row, label, text, 10, 90);
    return row;
}

QList<QPushButton *> PY_SearchController::genderButtons() const
{
    QList<QPushButton *> buttons;
    // Gives an empty list once m_topView is gone.
    for (int i = 0; i < m_buttons.size() && m_topView; ++i)
        buttons.append(qobject_cast<QPushButton *>(ViewTag::viewWithTag(m_topView, kFirstGenderTag + i)));
    return buttons;
}

void PY_SearchController::topButtonClick(QPushButton *button)
{
    for (QPushButton *each : genderButtons()) {
        // The buttons are checkable but not grouped, so only one is kept checked by hand here.
        each->setChecked(each == button);
        each->setStyleSheet(genderStyle(each == button));
    }
    // For example, "男" has tag 101 and stores "1".
    state().insert(QStringLiteral("gender"), Format::string(QStringLiteral("%d"), ViewTag::tag(button) - kFirstGenderTag));
}

void PY_SearchController::showPicker(int tag, const QStringList &items, const QString &title)
{
    endEditing();
    ShowCustomView *picker = ShowCustomView::shareInstance();
    // The picker is one shared instance, so its tag is set on each show and read back in the
    // callback to learn which row asked.
    picker->setTag(tag);
    picker->setContentViewData(QVariantList(items.cbegin(), items.cend()), QString(), title, 0, 0);
    picker->setShowCustomViewDelegate(this);
    picker->showByAnimaDefault();
}

void PY_SearchController::timeButtonClick()
{
    // The picker tag is the field tag plus 2, and the callback subtracts it again.
    showPicker(kTimeField + 2, m_times, QStringLiteral("选择时间"));
}

void PY_SearchController::mdButtonClick()
{
    showPicker(kPayerField + 2, m_payers, QStringLiteral("选择消费类型"));
}

void PY_SearchController::callBackShowCustomViewSelectItems(const QString &selectItems)
{
    if (selectItems.isEmpty())
        return;
    bool ok = false;
    // The selection arrives as the chosen index in text: "3" from the time picker shows "一周内" and
    // stores "3". An empty, non-numeric or out-of-range selection changes nothing.
    const int index = selectItems.toInt(&ok);
    const int field = ShowCustomView::shareInstance()->tag() - 2;
    if (field == kPayerField && ok && index >= 0 && index < m_payers.size()) {
        m_mdText->setText(m_payers.at(index));
        state().insert(QStringLiteral("payer"), selectItems);
    } else if (field == kTimeField && ok && index >= 0 && index < m_times.size()) {
        m_timeText->setText(m_times.at(index));
        state().insert(QStringLiteral("time"), selectItems);
    }
}

void PY_SearchController::wfButtonClick()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *picker = new PY_PlaySearchController;
    // With an empty m_playTypeId, the picker fetches nothing and its list stays empty.
    picker->setPlayTypeId(m_playTypeId);
    picker->setPlayTypeDelegate(this);
    navigation->pushViewController(picker, true);
}

void PY_SearchController::callBackPlaySearchController(const QVariantMap &play)
{
    m_selectPlay = play;
    const QString name = play.value(QStringLiteral("name")).toString();
    if (m_wfText)
        m_wfText->setText(name);
    // The id is kept as the server sent it, not as text. The name is stored too, so the row can be
    // shown again when the screen reopens.
    state().insert(QStringLiteral("playId"), play.value(QStringLiteral("id")));
    state().insert(kPlayNameKey, name);
}

void PY_SearchController::submiteButtonClick()
{
    // The map is handed over only while the delegate object still exists; the screen pops either
    // way.
    if (m_delegateLifetime && m_delegate)
        m_delegate->callBackPYSearchDict(state());
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void PY_SearchController::backPage()
{
    // Leaving by back calls no delegate, but choices already made stay in the map state() returns.
    endEditing();
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
