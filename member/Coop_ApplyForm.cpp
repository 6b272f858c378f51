/*
 * Base of the application screens. A subclass fills a Form and passes it to setForm; viewDidLoad
 * builds a scrolling column of section blocks from the field list, styles it, then puts in any
 * preset texts. Pickers, the date popup, the city screen and photo uploads write into the line
 * edits, m_kept (row indices and birth dates), m_city and m_province, and m_paths (upload paths
 * per slot). Submit checks each prompted field in order, then the agreement, then sends a request
 * built from the form's closures at that moment. m_submitting blocks a second send; m_closed stops
 * uploads, and replies that arrive after closing, from touching the form.
 */
#include "member/Coop_ApplyForm.h"

#include "core/Age.h"
#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DatePopup.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/ImagePicker.h"
#include "core/NoticeHUD.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ShowCustomView.h"
#include "member/Coop_ApplyAgreementController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {
constexpr int kFormRowHeight = 44;
constexpr int kTextViewHeight = 80;
// Photo slots are 64-pixel squares, four to a grid row.
constexpr int kSlotSide = 64;
constexpr int kSlotsPerRow = 4;
// The gap above each block and above the submit view.
constexpr int kSectionGap = 10;
constexpr int kLabelWidth = 90;
constexpr int kSubmitViewHeight = 70;
// Marks the section blocks so layout and section() can tell them from the submit view.
const char *const kSectionProperty = "coopSection";
// A row that opens a picker: its caption and field stand in it, not in the block.
const char *const kPickerRowProperty = "coopPickerRow";

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    FormStyle::setBodyText(label);
    return label;
}

} // namespace

const QString Coop_ApplyForm::kAgreementPrompt = QStringLiteral("请选择勾选服务条款");

Coop_ApplyForm::Coop_ApplyForm(QObject *parent)
    : ViewController(parent)
{
}

Coop_ApplyForm::~Coop_ApplyForm() = default;

void Coop_ApplyForm::viewDidLoad()
{
    setTitle(m_form.title);
    FormStyle::setUpScreen(this, QString(), [this] { backPage(); });
    // The kept defaults are copied in before building, so a preselecting picker already has a row
    // to open on.
    m_kept = m_form.kept;
    buildForm();
    // Styling runs on built widgets; the preset texts come after and reach read-only picker fields
    // too, since setText ignores read-only.
    styleTwoLevelsIn();
    for (auto it = m_form.texts.cbegin(); it != m_form.texts.cend(); ++it) {
        if (QLineEdit *line = field(it.key()))
            line->setText(it.value());
    }
    // The subclass hook runs last, when every widget exists.
    formDidLoad();
}

void Coop_ApplyForm::didClose()
{
    // Later upload replies and timers check this and leave the form alone.
    m_closed = true;
    if (m_datePopup)
        m_datePopup->hide();
    ViewController::didClose();
}

QWidget *Coop_ApplyForm::makeSection(int tag, QWidget *content)
{
    QWidget *block = FormStyle::makePanel(content);
    block->setObjectName(QStringLiteral("section%1").arg(tag));
    block->setProperty(kSectionProperty, true);
    // growSection and section() find blocks by this tag.
    ViewTag::set(block, tag);
    return block;
}

void Coop_ApplyForm::buildForm()
{
    const int width = Window::mainScreenSize().width();
    m_scrollView = FormStyle::makeScrollView(view());
    // The content keeps its own size: the blocks are placed, and moved, by the form.
    m_scrollView->setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("scrollContent"));
    FormStyle::setBackground(m_content, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    m_content->installEventFilter(this);

    // Rows in check order; consecutive fields of one section share its block, consecutive
    // photo group one grid.
    QWidget *block = nullptr;
    int blockTag = -1;
    int y = 0;
    // A block's height is the y its rows reached.
    auto finishBlock = [&] {
        if (block)
            block->resize(width, y);
    };
    const QList<Field> &fields = m_form.fields;
    for (int i = 0; i < fields.size(); ++i) {
        const Field &entry = fields.at(i);
        // A new block starts whenever the section number changes, so a section whose fields are
        // not consecutive gets two blocks with the same tag.
        if (entry.section != blockTag) {
            finishBlock();
            block = makeSection(entry.section, m_content);
            blockTag = entry.section;
            y = 0;
        }
        if (entry.input == Input::Photo) {
            QList<const Field *> group{&entry};
            // Consecutive photo fields of one section are gathered into one grid: the two slots of
            // section 4 make one row of two.
            while (i + 1 < fields.size() && fields.at(i + 1).input == Input::Photo
                   && fields.at(i + 1).section == blockTag)
                group.append(&fields.at(++i));
            y = addPhotoRow(group, block, y, width);
        } else {
            y = addFieldRow(entry, block, y, width);
        }
    }
    finishBlock();
    if (m_form.agreement) {
        // The agreement gets the next tag after the last section, 4 giving 5, so growing section 4
        // moves it down too.
        block = makeSection(blockTag + 1, m_content);
        y = addAgreementRow(block, 0, width);
        finishBlock();
    }

    m_submitView = new QWidget(m_content);
    m_submitView->setObjectName(QStringLiteral("submitView"));
    m_submitButton = FormStyle::makeGreenButton(QStringLiteral("提交申请"), 4, m_submitView);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setGeometry(15, 15, width - 30, 40);
    m_submitView->resize(width, kSubmitViewHeight);
    connect(m_submitButton, &QPushButton::clicked, this, [this] { submitButtonClick(); });
    // The blocks are placed and the content sized before it goes into the scroll area.
    layOutSections();
    m_scrollView->setWidget(m_content);

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scrollView);
}

int Coop_ApplyForm::addFieldRow(const Field &entry, QWidget *block, int y, int width)
{
    // Own rows come from the subclass's ownRow; the base returns null, so there they add nothing.
    QWidget *own = entry.input == Input::Own ? ownRow(entry, block, width) : nullptr;
    // A check without a row of its own.
    if (entry.input == Input::Own && !own)
        return y;
    // Every row after the first gets a 1-pixel divider above it.
    if (y > 0) {
        QLabel *line = FormStyle::makeLine(block);
        line->setGeometry(10, y, width - 10, 1);
        y += 1;
    }
    switch (entry.input) {
    case Input::Own:
        own->move(0, y);
        return y + own->height();
    case Input::TextView: {
        makeLabel(entry.label, block)->setGeometry(10, y, kLabelWidth, kFormRowHeight);
        auto *textView = new EMTextView(block);
        textView->setObjectName(entry.name);
        textView->setGeometry(10 + kLabelWidth, y + 7, width - kLabelWidth - 20, kTextViewHeight);
        textView->setStyleSheet(QStringLiteral("background: white; border: none;"));
        FormStyle::setBodyText(textView);
        textView->setPlaceholder(entry.hint);
        // The text view sits 7 pixels down, so its row is 80 + 14 = 94 high.
        return y + kTextViewHeight + 14;
    }
    default:
        break;
    }
    std::function<void()> pick;
    switch (entry.input) {
    case Input::Picker: {
        // A field without its own picker tag uses its field tag as the picker tag.
        const int tag = entry.picker ? entry.picker : entry.tag;
        pick = [this, tag] { pickerButtonClick(tag); };
        break;
    }
    case Input::Birthday:
    case Input::Day:
        pick = [this, name = entry.name] { dateButtonClick(name); };
        break;
    case Input::City:
        pick = [this, name = entry.name] { cityButtonClick(name); };
        break;
    default:
        break;
    }
    // Fields that open nothing are plain typed rows.
    if (!pick) {
        makeLabel(entry.label, block)->setGeometry(10, y, kLabelWidth, kFormRowHeight);
        QLineEdit *line = FormStyle::makeField(entry.hint, block);
        line->setObjectName(entry.name);
        ViewTag::set(line, entry.tag);
        line->setGeometry(10 + kLabelWidth, y, width - kLabelWidth - 20, kFormRowHeight);
        return y + kFormRowHeight;
    }
    // The whole row answers, its caption included; the field only shows what was picked.
    auto *row = new QWidget(block);
    row->setProperty(kPickerRowProperty, true);
    row->setGeometry(0, y, width, kFormRowHeight);
    QLineEdit *line = FormStyle::makeField(entry.hint, row);
    line->setObjectName(entry.name);
    ViewTag::set(line, entry.tag);
    // The returned button covers the whole row, so a tap anywhere opens the picker.
    QPushButton *button = FormStyle::layOutPickerRow(row, makeLabel(entry.label, row), line, 10, 10 + kLabelWidth);
    button->setObjectName(entry.name + QStringLiteral("Button"));
    connect(button, &QPushButton::clicked, this, pick);
    return y + kFormRowHeight;
}

int Coop_ApplyForm::addPhotoRow(const QList<const Field *> &group, QWidget *block, int y, int width)
{
    if (y > 0) {
        QLabel *line = FormStyle::makeLine(block);
        line->setGeometry(10, y, width - 10, 1);
        y += 1;
    }
    // On a screen 375 wide a cell is 355 / 4 = 88 wide, and slot 0 sits at x 10 + 12 = 22; slot 5
    // is in grid row 1 at column 1, 100 pixels lower.
    const int cell = (width - 20) / kSlotsPerRow;
    const QPixmap empty = ImageLibrary::named(QStringLiteral("group_participant_addHL"), QSize(kSlotSide, kSlotSide));
    for (int i = 0; i < group.size(); ++i) {
        const Field &slot = *group.at(i);
        const int x = 10 + (i % kSlotsPerRow) * cell + (cell - kSlotSide) / 2;
        const int top = y + 10 + (i / kSlotsPerRow) * (kSlotSide + 36);
        auto *button = new QPushButton(block);
        button->setObjectName(slot.name);
        ViewTag::set(button, slot.tag);
        button->setGeometry(x, top, kSlotSide, kSlotSide);
        button->setIcon(empty);
        button->setIconSize(QSize(kSlotSide, kSlotSide));
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        connect(button, &QPushButton::clicked, this, [this, tag = slot.tag] { slotButtonClick(tag); });
        QLabel *caption = makeLabel(slot.label, block);
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        QFont font = caption->font();
        font.setPixelSize(12);
        caption->setFont(font);
        caption->setGeometry(10 + (i % kSlotsPerRow) * cell, top + kSlotSide + 2, cell, 30);
    }
    // Grid rows round up: 5 slots need 2 rows, so y + 10 + 200.
    const int rows = (int(group.size()) + kSlotsPerRow - 1) / kSlotsPerRow;
    return y + 10 + rows * (kSlotSide + 36);
}

int Coop_ApplyForm::addAgreementRow(QWidget *block, int y, int width)
{
    // Its icon shows m_agreed and is updated by showAgreementBox.
    m_agreementBox = new QPushButton(block);
    m_agreementBox->setObjectName(QStringLiteral("xieyiSelectButton"));
    m_agreementBox->setGeometry(10, y + 12, 20, 20);
    m_agreementBox->setIconSize(QSize(20, 20));
    m_agreementBox->setFocusPolicy(Qt::NoFocus);
    m_agreementBox->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_agreementBox, &QPushButton::clicked, this, [this] { xieyiButtonClick(); });
    QLabel *read = makeLabel(QStringLiteral("我已阅读并同意"), block);
    read->setGeometry(35, y, 105, kFormRowHeight);
    m_agreementLink = new QPushButton(QStringLiteral("《%1》").arg(m_form.agreement->title), block);
    m_agreementLink->setObjectName(QStringLiteral("xieyiButton"));
    m_agreementLink->setGeometry(140, y, width - 150, kFormRowHeight);
    m_agreementLink->setFocusPolicy(Qt::NoFocus);
    m_agreementLink->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; text-align: left; font-size: 14px; }")
            .arg(AppColours::link().name()));
    connect(m_agreementLink, &QPushButton::clicked, this, [this] { xieyiPageButtonClick(); });
    showAgreementBox();
    return y + kFormRowHeight;
}

void Coop_ApplyForm::showAgreementBox()
{
    if (m_agreementBox)
        m_agreementBox->setIcon(ImageLibrary::named(m_agreed ? QStringLiteral("gx_yxz40") : QStringLiteral("gx_wxz40")));
}

QWidget *Coop_ApplyForm::ownRow(const Field &field, QWidget *section, int width)
{
    Q_UNUSED(field)
    Q_UNUSED(section)
    Q_UNUSED(width)
    return nullptr;
}

void Coop_ApplyForm::styleTwoLevelsIn()
{
    // Captions in the text colour; text fields under a picker never take typing, the others
    // get their keyboard and take only what it types.
    const QColor caption = AppConfig::colorWithHexString(QStringLiteral("#454545"));
    // Keyboards by tag; a field with tag 0 or no keyboard gets none.
    QHash<int, Qt::InputMethodHints> keyboards;
    for (const Field &entry : std::as_const(m_form.fields)) {
        if (entry.tag && entry.keyboard != Qt::ImhNone)
            keyboards.insert(entry.tag, entry.keyboard);
    }
    for (QWidget *block : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Picker rows hold their caption and field one level deeper, so their children are added
        // to the block's own.
        QList<QWidget *> parts = block->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *row : block->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (row->property(kPickerRowProperty).toBool())
                parts += row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        }
        for (QWidget *child : std::as_const(parts)) {
            if (auto *label = qobject_cast<QLabel *>(child)) {
                FormStyle::setTextColor(label, caption);
            } else if (auto *line = qobject_cast<QLineEdit *>(child)) {
                const int tag = ViewTag::tag(line);
                if (keyboards.contains(tag))
                    FormStyle::setKeyboard(line, keyboards.value(tag));
                // Picker, date and city fields turn read-only and unfocusable, so taps reach the
                // row button and never raise a keyboard.
                if (!textFieldShouldBeginEditing(tag)) {
                    line->setReadOnly(true);
                    line->setFocusPolicy(Qt::NoFocus);
                }
            }
        }
    }
}

void Coop_ApplyForm::layOutSections()
{
    int y = 0;
    // Blocks are stacked in child order, 10 pixels apart; children that are not section blocks are
    // skipped.
    for (QWidget *block : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!block->property(kSectionProperty).toBool())
            continue;
        block->move(0, y + kSectionGap);
        // bottom() + 1 is the block's y plus its height.
        y = block->geometry().bottom() + 1;
    }
    m_submitView->move(0, y + kSectionGap);
    // As high as the bottom edge of the submit view.
    m_content->resize(Window::mainScreenSize().width(), m_submitView->geometry().bottom() + 1);
}

void Coop_ApplyForm::growSection(int tag, int dy)
{
    // Lets a block change height after layout: the blocks with a higher tag and the submit view
    // move by dy, the block with this tag grows by dy, and so does the content. Growing section 2
    // by 50 moves sections 3 and up 50 pixels down.
    if (!m_content || dy == 0)
        return;
    for (QWidget *block : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const int blockTag = ViewTag::tag(block);
        if (block == m_submitView || blockTag > tag)
            block->move(block->x(), block->y() + dy);
        else if (blockTag == tag)
            block->resize(block->width(), block->height() + dy);
    }
    m_content->resize(m_content->width(), m_content->height() + dy);
}

QWidget *Coop_ApplyForm::section(int tag) const
{
    if (!m_content)
        return nullptr;
    for (QWidget *block : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (block->property(kSectionProperty).toBool() && ViewTag::tag(block) == tag)
            return block;
    }
    return nullptr;
}

bool Coop_ApplyForm::eventFilter(QObject *watched, QEvent *event)
{
    // A touch on the form's background ends editing.
    if (watched == m_content && event->type() == QEvent::MouseButtonPress)
        endEditing();
    return ViewController::eventFilter(watched, event);
}

void Coop_ApplyForm::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool Coop_ApplyForm::textFieldShouldBeginEditing(int tag) const
{
    // Untagged fields always take typing; otherwise the first field with that tag decides, and an
    // unknown tag takes typing.
    if (!tag)
        return true;
    for (const Field &entry : m_form.fields) {
        if (entry.tag != tag)
            continue;
        switch (entry.input) {
        case Input::Picker:
        case Input::Birthday:
        case Input::Day:
        case Input::City:
            return false;
        default:
            return true;
        }
    }
    return true;
}

// ---- lists

Coop_ApplyForm::Picker *Coop_ApplyForm::picker(int tag)
{
    // The pointer points into m_form.pickers and is only good until that list changes.
    for (Picker &list : m_form.pickers) {
        if (list.tag == tag)
            return &list;
    }
    return nullptr;
}

QStringList Coop_ApplyForm::pickerItems(int pickerTag) const
{
    for (const Picker &list : m_form.pickers) {
        if (list.tag == pickerTag)
            return list.items;
    }
    return {};
}

// Replaces a list's items; an unknown tag does nothing.
void Coop_ApplyForm::setPickerItems(int tag, const QStringList &items)
{
    if (Picker *list = picker(tag))
        list->items = items;
}

void Coop_ApplyForm::pickerButtonClick(int pickerTag)
{
    endEditing();
    openPicker(pickerTag);
}

void Coop_ApplyForm::showPicker(int tag)
{
    const Picker *list = picker(tag);
    // The shared picker keeps its former list when given an empty one: nothing to choose, no picker.
    if (!list || list->items.isEmpty())
        return;
    ShowCustomView *sheet = ShowCustomView::shareInstance();
    // The sheet is shared, so the tag set here is how the callback learns which list answered.
    sheet->setTag(tag);
    QVariantList items;
    for (const QString &item : list->items)
        items.append(item);
    // With preselect the kept row index goes in as the selection; otherwise none.
    sheet->setContentViewData(items, list->preselect ? m_kept.value(list->field) : QString(), list->title, 0, 0);
    sheet->setShowCustomViewDelegate(this);
    sheet->showByAnimaDefault();
}

void Coop_ApplyForm::callBackShowCustomViewSelectItems(const QString &selectItems)
{
    qDebug().noquote() << Format::string(QStringLiteral("====selectItems:%@"), selectItems);
    const Picker *list = picker(ShowCustomView::shareInstance()->tag());
    if (!list)
        return;
    bool ok = false;
    // The answer is a row index: "1" in the gender list keeps "1" and shows "男".
    const int index = selectItems.toInt(&ok);
    // Only a row of this form's own list.
    if (!ok || index < 0 || index >= list->items.size())
        return;
    m_kept.insert(list->field, QString::number(index));
    if (QLineEdit *line = field(list->field))
        line->setText(list->items.at(index));
}

// ---- dates and city

void Coop_ApplyForm::dateBounds(const QString &name, QDate *minimum, QDate *maximum) const
{
    // Default bounds: no lower bound, and today at most, so no birth date lies in the future.
    Q_UNUSED(name)
    *minimum = QDate();
    *maximum = Age::today();
}

void Coop_ApplyForm::dateButtonClick(const QString &name)
{
    endEditing();
    if (!m_datePopup) {
        // One popup serves every date field; its confirmation always goes to dateChosen.
        m_datePopup = new DatePopup(this);
        m_datePopup->setConfirmed(this, [this](const QDate &date) { dateChosen(date); });
    }
    // Records which field asked, for dateChosen to fill.
    m_dateField = name;
    QDate minimum;
    QDate maximum;
    dateBounds(name, &minimum, &maximum);
    m_datePopup->setBounds(minimum, maximum);
    m_datePopup->show();
}

void Coop_ApplyForm::dateChosen(const QDate &date)
{
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    qDebug().noquote() << Format::string(QStringLiteral("=====dateAndTime:%@"), day);
    QLineEdit *line = field(m_dateField);
    // The field's entry says whether it wants the day itself or an age.
    const auto entry = std::find_if(m_form.fields.cbegin(), m_form.fields.cend(),
                                    [this](const Field &f) { return f.name == m_dateField; });
    if (!line || entry == m_form.fields.cend())
        return;
    if (entry->input == Input::Day) {
        line->setText(day);
        return;
    }
    // A birth date: the age in whole years; the same date again leaves it.
    if (day == m_kept.value(m_dateField))
        return;
    m_kept.insert(m_dateField, day);
    // The age in whole years is shown, while keptValue on the field sends the kept date.
    line->setText(QString::number(Age::between(date, Age::today())));
}

void Coop_ApplyForm::cityButtonClick(const QString &name)
{
    endEditing();
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Records which field the city screen will answer; its current text goes along as the starting
    // value.
    m_cityField = name;
    const QLineEdit *line = field(name);
    ScreenDirectory::push(navigation, Screen::CityPicker(this, line ? line->text() : QString()));
}

void Coop_ApplyForm::SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province)
{
    // Both maps are kept whole; cityId and provinceId read their "id" at submit.
    m_city = city;
    m_province = province;
    if (QLineEdit *line = field(m_cityField))
        line->setText(city.value(QStringLiteral("name")).toString());
}

// ---- agreement

void Coop_ApplyForm::xieyiButtonClick()
{
    endEditing();
    m_agreed = !m_agreed;
    showAgreementBox();
}

void Coop_ApplyForm::xieyiPageButtonClick()
{
    endEditing();
    NavigationController *navigation = navigationController();
    if (!m_form.agreement || !navigation)
        return;
    // The agreement page gets the form's title and its page path, which is relative to the app
    // server.
    auto *page = new Coop_ApplyAgreementController;
    page->setWebViewTitle(m_form.agreement->title);
    page->setWebViewURL(m_form.agreement->page);
    navigation->pushViewController(page, true);
}

// ---- photo group

void Coop_ApplyForm::slotButtonClick(int slotTag)
{
    endEditing();
    m_selectImageButtonTag = slotTag;
    uploadHeadImage();
}

void Coop_ApplyForm::uploadHeadImage()
{
    auto *sheet = new ActionSheet(QStringLiteral("上传照片"), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("从相册选择"), QStringLiteral("拍照")});
    // The handler acts only while the sheet still has the photo tag.
    sheet->setTag(kPhotoSheetTag);
    sheet->setHandler(this, [this, sheet](int index) {
        if (sheet->tag() != kPhotoSheetTag)
            return;
        // Row 0 is the album, row 1 the camera; cancel picks neither.
        if (index == 0)
            openImagePicker(false);
        else if (index == 1)
            openImagePicker(true);
    });
    sheet->showInView(view());
}

bool Coop_ApplyForm::isCameraAvailable()
{
    return ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera);
}

void Coop_ApplyForm::openImagePicker(bool camera)
{
    if (camera && !isCameraAvailable()) {
        showHint(QStringLiteral("该设备没有摄像头"));
        return;
    }
    auto *imagePicker = new ImagePicker(camera ? ImagePicker::Source::Camera : ImagePicker::Source::PhotoLibrary);
    // The member may crop before the image comes back.
    imagePicker->setAllowsEditing(true);
    imagePicker->setDelegate(this);
    presentViewController(imagePicker, true);
}

void Coop_ApplyForm::imagePickerDidFinishPicking(ImagePicker *imagePicker, const QList<ImagePickerItem> &items)
{
    Q_UNUSED(imagePicker)
    if (items.isEmpty())
        return;
    const QImage image = items.first().image();
    // The answer belongs to the slot this photo was picked for, whichever slot is tapped next.
    const int slotTag = m_selectImageButtonTag;
    // The upload starts half a second later, with the image and slot taken now.
    Timer::singleShot(500, this, [this, image, slotTag] { saveImage(image, slotTag); });
}

void Coop_ApplyForm::saveImage(const QImage &image, int slotTag)
{
    // A null image or a closed form uploads nothing.
    if (image.isNull() || m_closed)
        return;
    const auto failed = [] { NoticeHUD::showError(QStringLiteral("图片上传失败")); };
    AppServer::uploadImage(
        this, image, ServerRequest::Channel::Silent,
        [this, image, slotTag, failed](const ImageUploadReply &reply) {
            qDebug().noquote() << Format::string(QStringLiteral("=======data:%@ %@"), reply.success, reply.url);
            // A failed upload shows the error even when the form has closed.
            if (!reply.success) {
                failed();
                return;
            }
            // A closed form keeps nothing.
            if (m_closed)
                return;
            // The path is kept per slot: path() sends it and the photo check requires it
            // non-empty.
            m_paths.insert(slotTag, reply.url);
            if (QPushButton *button = slotButton(slotTag))
                button->setIcon(QPixmap::fromImage(image));
        },
        failed);
}

// ---- lookups

QLineEdit *Coop_ApplyForm::field(const QString &name) const
{
    // Looks up by object name at any depth, picker rows included.
    return m_content ? m_content->findChild<QLineEdit *>(name) : nullptr;
}

EMTextView *Coop_ApplyForm::textView(const QString &name) const
{
    return m_content ? m_content->findChild<EMTextView *>(name) : nullptr;
}

QPushButton *Coop_ApplyForm::slotButton(int slotTag) const
{
    // Only photo fields count as slots; a tag of another kind gives null.
    for (const Field &entry : m_form.fields) {
        if (entry.input == Input::Photo && entry.tag == slotTag)
            return m_content ? m_content->findChild<QPushButton *>(entry.name) : nullptr;
    }
    return nullptr;
}

// ---- submission

Coop_ApplyForm::Value Coop_ApplyForm::text(const QString &name) const
{
    // Read at submit: a line edit with that name first, then a text view, otherwise "".
    return [this, name] {
        if (const QLineEdit *line = field(name))
            return line->text();
        if (const EMTextView *view = textView(name))
            return view->text();
        return QString();
    };
}

Coop_ApplyForm::Value Coop_ApplyForm::keptValue(const QString &name) const
{
    // A field never kept gives "".
    return [this, name] { return m_kept.value(name); };
}

Coop_ApplyForm::Value Coop_ApplyForm::itemAtKept(int pickerTag, const QString &name) const
{
    return [this, pickerTag, name] {
        const QStringList items = pickerItems(pickerTag);
        bool ok = false;
        const int index = m_kept.value(name).toInt(&ok);
        // Kept "1" over ["女", "男"] gives "男"; a missing or out-of-range index gives "".
        return ok && index >= 0 && index < items.size() ? items.at(index) : QString();
    };
}

Coop_ApplyForm::Value Coop_ApplyForm::path(int slotTag) const
{
    // A slot never filled sends "", not a missing value's text.
    return [this, slotTag] { return m_paths.value(slotTag); };
}

Coop_ApplyForm::Value Coop_ApplyForm::cityId() const
{
    return [this] { return Format::string(QStringLiteral("%@"), m_city.value(QStringLiteral("id"))); };
}

Coop_ApplyForm::Value Coop_ApplyForm::provinceId() const
{
    return [this] { return Format::string(QStringLiteral("%@"), m_province.value(QStringLiteral("id"))); };
}

bool Coop_ApplyForm::fieldPasses(const Field &entry) const
{
    // A field's own check, when set, replaces the check by kind.
    if (entry.passes)
        return entry.passes();
    switch (entry.input) {
    case Input::Photo:
        return !m_paths.value(entry.tag).isEmpty();
    case Input::TextView: {
        const EMTextView *view = textView(entry.name);
        // Placeholder text counts as empty.
        return view && !view->isShowingPlaceholder() && !view->text().isEmpty();
    }
    case Input::Own:
        return true;
    default: {
        const QLineEdit *line = field(entry.name);
        // Spaces count: nothing is trimmed.
        return line && !line->text().isEmpty();
    }
    }
}

QVariantMap Coop_ApplyForm::requestParameters() const
{
    // memberId comes first; a request key of the same name replaces it, as do later duplicate keys
    // replace earlier ones.
    QVariantMap parameters{{QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))}};
    for (const RequestKey &entry : m_form.request)
        parameters.insert(entry.key, entry.value());
    return parameters;
}

void Coop_ApplyForm::submitButtonClick()
{
    endEditing();
    // The waiting HUD blocks the button; a call while the answer is out sends nothing either.
    if (m_submitting)
        return;
    // Fields are checked in form order and the first failure is the one shown; fields without a
    // prompt are never checked.
    for (const Field &entry : std::as_const(m_form.fields)) {
        if (!entry.prompt.isEmpty() && !fieldPasses(entry)) {
            NoticeHUD::showPrompt(entry.prompt);
            return;
        }
    }
    // Every form with an agreement requires it, as its last check.
    if (m_form.agreement && !m_agreed) {
        NoticeHUD::showPrompt(kAgreementPrompt);
        return;
    }
    const QVariantMap parameters = requestParameters();
    if (!m_form.requestLog.isEmpty())
        qDebug().noquote() << Format::string(m_form.requestLog, AppServer::redactedForLog(parameters));

    // Hides any HUD left up before the request shows its own waiting HUD.
    hideHud();
    ServerRequest request;
    request.path = m_form.path;
    request.parameters = parameters;
    request.channel = ServerRequest::Channel::Toast;
    request.waiting = ServerRequest::Waiting::HudInView;
    request.waitingHint = QString();
    // Set before sending and cleared on success and on failure.
    m_submitting = true;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            m_submitting = false;
            // The success notice shows even after closing; only an open form goes back.
            NoticeHUD::showSuccess(m_form.success);
            if (!m_closed)
                backPage();
        },
        [this] { m_submitting = false; });
}
