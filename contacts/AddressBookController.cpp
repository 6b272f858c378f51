/*
 * Reads the phone's address book on a worker thread, turns each person into an AddressBookModel,
 * files the contacts under pinyin initials and shows them as one flat table in which header rows
 * and contact rows alternate. The full filed book (m_dataSourceAll with its titles) is kept apart
 * from the filtered copy (m_dataSource with m_dataSourceTitles), which the table, the index bar
 * and the invite buttons all read. Each change of the search text rebuilds the filtered copy and
 * the whole model, and VisibleRowWidgets makes a row's widget only when the row comes into view.
 * The book is read again on each appearance and after each return from the SMS composer, and a
 * counter makes sure only the latest reading is applied.
 */
#include "contacts/AddressBookController.h"

#include "core/EMAlertView.h"
#include "core/NoticeHUD.h"
#include "core/WidthWatcher.h"
#include "platform/kits/AddressBook.h"
#include "platform/kits/MessageComposer.h"
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QFutureWatcher>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {
// Height of a contact row; makeRow lays its widgets out for exactly these 50 pixels, with the
// separator line at y 49.
constexpr int kRowHeight = 50;
// Header rows are set to this height one by one after each rebuild; every other row keeps the
// table's default of kRowHeight.
constexpr int kHeaderHeight = 22;
// Each model row carries its kind here, which lets makeCell, the index bar's scroll and
// rowOfRecord tell headers from contacts.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kRecordRole = Qt::UserRole + 2;
// Where a contact row's contact stands in the shown sections.
constexpr int kSectionRole = Qt::UserRole + 3;
// Index of the contact inside its section of m_dataSource; together with kSectionRole it lets
// makeCell find the record without storing it in the model.
constexpr int kPositionRole = Qt::UserRole + 4;
enum Kind { HeaderKind, ContactKind };

// Fills `size` completely and crops the overflow evenly from both sides: a 200 x 100 photo becomes
// 160 x 80 and is cut from x 40, which leaves the middle 80 x 80. A null image comes back
// unchanged.
QImage scaledAndCropped(const QImage &image, const QSize &size)
{
    if (image.isNull())
        return image;
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

// What the worker thread hands back to the UI thread: either `error` is set, or `titles` and
// `sections` hold the filed book.
struct Reading {
    bool hasBook = false;
    QString error;
    QStringList titles;
    AddressBookController::Sections sections;
};
} // namespace

AddressBookController::AddressBookController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

// Static and touching no member, so it can run on the worker thread. Without a composite name, the
// name is the first and last names joined by one space, and it may end up empty.
AddressBookModel AddressBookController::modelFromPerson(const AddressBookPerson &person)
{
    AddressBookModel model;
    model.recordID = person.recordId;
    if (!person.compositeName.isEmpty()) {
        model.name = person.compositeName;
    } else {
        // Only the parts present: a missing first name leaves no "(null)" before the last.
        QStringList parts;
        if (!person.firstName.isEmpty())
            parts << person.firstName;
        if (!person.lastName.isEmpty())
            parts << person.lastName;
        model.name = parts.join(u' ');
    }
    // The pinyin decides the section; an empty name, or one that yields no pinyin, goes under "#".
    model.namePY = model.name.isEmpty() ? QString() : Pinyin::pinyinFromChineseString(model.name);
    if (model.namePY.isEmpty())
        model.namePY = QStringLiteral("#");
    // Only the last phone number and e-mail are kept; a person with none gets empty strings, and
    // invitaMethod later refuses an empty number.
    model.tel = person.phoneNumbers.isEmpty() ? QString() : person.phoneNumbers.last();
    model.email = person.emails.isEmpty() ? QString() : person.emails.last();
    // A person without a photo shows the bundled default avatar, cropped the same way.
    const QImage photo = person.photo.isNull() ? ImageLibrary::named(QStringLiteral("chatListCellHead"), QSize(80, 80)).toImage()
                                               : person.photo;
    model.headImage = scaledAndCropped(photo, QSize(80, 80));
    return model;
}

AddressBookController::Sections AddressBookController::sortDataArray(const QList<AddressBookModel> &contacts,
                                                                     QStringList *titles)
{
    // Contacts of one initial keep the book's order.
    const Sections all = LetterSections::file(
        contacts, [](const AddressBookModel &contact) { return contact.namePY; }, LetterSections::byInitial<AddressBookModel>);
    *titles = LetterSections::nonEmptyTitles(all);
    // Empty letter groups are dropped so that `kept` lines up index by index with the non-empty
    // titles written above; filter relies on that pairing.
    Sections kept;
    for (const QList<AddressBookModel> &group : all) {
        if (!group.isEmpty())
            kept.append(group);
    }
    return kept;
}

// An empty search returns everything unchanged. Otherwise a contact stays if its name or number
// contains the typed text as written, or if its pinyin contains the pinyin of the typed text.
// Sections left without matches disappear together with their titles, so the two outputs stay
// paired.
AddressBookController::Sections AddressBookController::filter(const Sections &sections, const QStringList &titles,
                                                              const QString &searchText, QStringList *shownTitles)
{
    shownTitles->clear();
    if (searchText.isEmpty()) {
        *shownTitles = titles;
        return sections;
    }
    // Computed once for the whole search; if the text yields no pinyin, only the name and the
    // number can match.
    const QString pinyin = Pinyin::pinyinFromChineseString(searchText);
    Sections shown;
    for (qsizetype section = 0; section < sections.size(); ++section) {
        QList<AddressBookModel> matches;
        for (const AddressBookModel &contact : sections.at(section)) {
            if ((!contact.name.isEmpty() && contact.name.contains(searchText))
                || (!pinyin.isEmpty() && contact.namePY.contains(pinyin))
                || (!contact.tel.isEmpty() && contact.tel.contains(searchText)))
                matches.append(contact);
        }
        if (!matches.isEmpty()) {
            shown.append(matches);
            // `value` gives an empty title instead of failing if `titles` is shorter than
            // `sections`.
            shownTitles->append(titles.value(section));
        }
    }
    return shown;
}

void AddressBookController::viewDidLoad()
{
    setTitle(QStringLiteral("手机通讯录"));
    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: #ececec;"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every search-bar event ends in reloadTableViewBySearchContent; cancelling also clears the
    // text, so the full book comes back.
    m_search = new EMSearchBar(root);
    m_search->setFixedHeight(44);
    m_search->setPlaceholder(QStringLiteral("搜索"));
    layout->addWidget(m_search);
    connect(m_search, &EMSearchBar::textDidBeginEditing, this, [this] { m_search->setShowsCancelButton(true, true); });
    connect(m_search, &EMSearchBar::textDidEndEditing, this, [this] { m_search->setShowsCancelButton(false, true); });
    connect(m_search, &EMSearchBar::textDidChange, this, &AddressBookController::reloadTableViewBySearchContent);
    connect(m_search, &EMSearchBar::searchButtonClicked, this, [this] {
        m_search->resignFirstResponder();
        reloadTableViewBySearchContent();
    });
    connect(m_search, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_search->resignFirstResponder();
        m_search->setText(QString());
        reloadTableViewBySearchContent();
    });

    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("AddressBookTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView, 1);
    // A tap on the list dismisses the keyboard; rows themselves react only through their invite
    // buttons.
    connect(m_tableView, &QTableView::clicked, this, [this] { m_search->resignFirstResponder(); });
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The table holds only text items; this helper asks makeCell for a widget whenever a row
    // becomes visible.
    m_rows = new VisibleRowWidgets(m_tableView, [this](const QModelIndex &index) { return makeCell(index); });

    m_indexBar = new SectionIndexBar(m_tableView);
    // Scrolls to the first header row whose text equals the tapped letter; a letter without a
    // header row does nothing.
    connect(m_indexBar, &SectionIndexBar::titleTapped, this, [this](const QString &title) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row, 0);
            if (index.data(kKindRole).toInt() == HeaderKind && index.data().toString() == title) {
                m_tableView->scrollTo(index, QAbstractItemView::PositionAtTop);
                return;
            }
        }
    });

    // A child of the table that floats over its top; its visibility follows m_hasBook on each
    // rebuild.
    m_emptyLabel = new PlainLabel(QStringLiteral("本机没有手机通讯录"), m_tableView);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setStyleSheet(QStringLiteral("color: #707070; background: transparent;"));
    m_emptyLabel->setGeometry(0, 40, m_tableView->width(), 40);
    m_emptyLabel->hide();
    // Rows are placed for the list's width: made again when it changes.
    WidthWatcher::follow(m_tableView->viewport(), this, [this] {
        m_rows->reset();
        m_emptyLabel->setGeometry(0, 40, m_tableView->width(), 40);
    });
}

void AddressBookController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The book is read again on each appearance, so changes made while the screen was hidden show
    // up.
    reloadTableView();
}

void AddressBookController::reloadTableView()
{
    // The HUD stays until the latest reading finishes; an older reading that finishes returns
    // before it can hide the HUD.
    showHudInView(view(), QStringLiteral("读取手机通讯录..."));
    // Each call bumps the counter. A reading that ends after a newer one has started sees a
    // different value and is discarded, so two quick appearances cannot leave older data on
    // screen.
    const quint64 reading = ++m_reading;
    auto *watcher = new QFutureWatcher<Reading>(this);
    connect(watcher, &QFutureWatcher<Reading>::finished, this, [this, watcher, reading] {
        // The watcher is freed whichever way this slot returns.
        watcher->deleteLater();
        // A later reading owns the lists now.
        if (reading != m_reading)
            return;
        const Reading result = watcher->result();
        hideHud();
        // On failure the previous lists stay on screen and only the prompt is shown.
        if (!result.error.isEmpty()) {
            NoticeHUD::showPrompt(result.error);
            return;
        }
        m_hasBook = result.hasBook;
        // The sections were built apart and take the place of the old ones in one step.
        m_dataSourceTitlesAll = result.titles;
        m_dataSourceAll = result.sections;
        reloadTableViewBySearchContent();
    });
    // Everything in this lambda runs off the UI thread and touches only its own locals and static
    // helpers.
    watcher->setFuture(QtConcurrent::run([] {
        Reading result;
        const AddressBookReading book = AddressBook::shared()->readAll();
        result.hasBook = book.hasBook;
        if (!book.error.isEmpty()) {
            // The reader's message is followed by a fixed explanation, joined by a comma.
            result.error = QStringLiteral("%1,%2").arg(book.error, QStringLiteral("address book unreadable"));
            return result;
        }
        QList<AddressBookModel> contacts;
        contacts.reserve(book.persons.size());
        for (const AddressBookPerson &person : book.persons)
            contacts.append(modelFromPerson(person));
        // Counts only: names, numbers and e-mails stay out of the log.
        qInfo("address book: %lld contacts read", static_cast<long long>(contacts.size()));
        result.sections = sortDataArray(contacts, &result.titles);
        return result;
    }));
}

// Always refilters first, so the data is current even before the view exists; without a search bar
// the text counts as empty.
void AddressBookController::reloadTableViewBySearchContent()
{
    m_dataSource = filter(m_dataSourceAll, m_dataSourceTitlesAll, m_search ? m_search->text() : QString(),
                          &m_dataSourceTitles);
    if (!m_tableView)
        return;
    m_emptyLabel->setVisible(!m_hasBook);
    // clear() also drops the column count, which is why it is set back to one.
    m_model->clear();
    m_model->setColumnCount(1);
    QList<QStandardItem *> items;
    for (qsizetype section = 0; section < m_dataSource.size(); ++section) {
        auto *header = new QStandardItem(m_dataSourceTitles.value(section));
        header->setData(HeaderKind, kKindRole);
        header->setEditable(false);
        items.append(header);
        const QList<AddressBookModel> &contacts = m_dataSource.at(section);
        for (qsizetype position = 0; position < contacts.size(); ++position) {
            auto *item = new QStandardItem(contacts.at(position).name);
            item->setData(ContactKind, kKindRole);
            item->setData(contacts.at(position).recordID, kRecordRole);
            // Rows keep only coordinates into m_dataSource, which is rebuilt together with the
            // model, so the two stay consistent until the next rebuild.
            item->setData(int(section), kSectionRole);
            item->setData(int(position), kPositionRole);
            item->setEditable(false);
            items.append(item);
        }
    }
    // One insertion for the whole book; rows get their widgets as they come into view.
    m_model->invisibleRootItem()->appendRows(items);
    // Heights can only be set once the rows exist, hence this second pass over the model.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->index(row, 0).data(kKindRole).toInt() == HeaderKind)
            m_tableView->setRowHeight(row, kHeaderHeight);
    }
    m_indexBar->setTitles(m_dataSourceTitles);
    // The widgets of the old rows went with the cleared model; this asks for widgets for the rows
    // now in view.
    m_rows->update();
}

QWidget *AddressBookController::makeCell(const QModelIndex &index)
{
    if (index.data(kKindRole).toInt() == HeaderKind) {
        auto *header = new PlainLabel(index.data().toString());
        header->setFont(TextLayout::systemFont(16, true));
        header->setIndent(15);
        header->setStyleSheet(QStringLiteral("background: #ececec;"));
        return header;
    }
    // An out-of-range section gives an empty list and an out-of-range position gives nullptr, so a
    // stale index produces no widget rather than a wrong one.
    const QList<AddressBookModel> section = m_dataSource.value(index.data(kSectionRole).toInt());
    const int position = index.data(kPositionRole).toInt();
    return position >= 0 && position < section.size() ? makeRow(section.at(position)) : nullptr;
}

// Geometry is fixed from the viewport width when the row is made, which is why a width change
// resets all rows. At a width of 375 the name gets 210 pixels from x 65, and the button runs from
// x 295 to 355.
QWidget *AddressBookController::makeRow(const AddressBookModel &contact)
{
    const int width = m_tableView->viewport()->width();
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: white;"));
    auto *head = new PlainLabel(row);
    head->setScaledContents(true);
    head->setPixmap(QPixmap::fromImage(contact.headImage));
    head->setGeometry(15, 5, 40, 40);
    auto *name = new PlainLabel(contact.name, row);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(TextLayout::systemFont(16));
    name->setStyleSheet(QStringLiteral("color: #454545; background: transparent;"));
    name->setGeometry(65, 0, width - 165, 50);
    auto *invite = new QPushButton(QStringLiteral("邀请"), row);
    invite->setFont(TextLayout::systemFont(14));
    invite->setFocusPolicy(Qt::NoFocus);
    invite->setStyleSheet(
        QStringLiteral("QPushButton { background: #009e6f; color: white; border: none; border-radius: 2px; }"));
    invite->setGeometry(width - 80, 10, 60, 30);
    const qint64 record = contact.recordID;
    // Only the record ID is captured, so the button still finds its contact after the lists have
    // been rebuilt.
    connect(invite, &QPushButton::clicked, this, [this, record] { invitaMethod(record); });
    auto *line = new QWidget(row);
    line->setStyleSheet(QStringLiteral("background: #ececec;"));
    line->setGeometry(0, 49, width, 1);
    return row;
}

// A linear scan over the current model; the first contact row with that record ID wins.
int AddressBookController::rowOfRecord(qint64 recordID) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(kKindRole).toInt() == ContactKind && index.data(kRecordRole).toLongLong() == recordID)
            return row;
    }
    return -1;
}

// Searches only the filtered contacts on screen, and with duplicate IDs the last match is used. A
// contact that is not found, or has no number, gets a hint instead of the composer.
void AddressBookController::invitaMethod(qint64 recordID)
{
    const AddressBookModel *found = nullptr;
    for (const QList<AddressBookModel> &section : std::as_const(m_dataSource)) {
        for (const AddressBookModel &contact : section) {
            if (contact.recordID == recordID)
                found = &contact;
        }
    }
    if (!found || found->tel.isEmpty()) {
        hideHud();
        showHint(QStringLiteral("获取号码失败"));
        return;
    }
    qInfo("invite: record %lld", static_cast<long long>(recordID));
    showMessageView(found->tel);
}

void AddressBookController::showMessageView(const QString &tel)
{
    MessageComposer *composer = MessageComposer::shared();
    // A device that cannot send texts gets an alert, and the composer is never opened.
    if (!composer->canSendText()) {
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("设备没有短信功能"));
        return;
    }
    composer->present(this, {{tel}, QStringLiteral("测试发短信"), QStringLiteral("测试短信")}, this, [this](int result) {
        // No device took the message (a desktop without a handler for it): nothing covered the
        // screen, which stays as it is.
        if (result == MessageComposer::Unavailable) {
            alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("设备没有短信功能"));
            return;
        }
        // Any other result code gives no alert but still triggers the reload below.
        static const QHash<int, QString> texts{{MessageComposer::Cancelled, QStringLiteral("发送取消")},
                                               {MessageComposer::Sent, QStringLiteral("发送成功")},
                                               {MessageComposer::Failed, QStringLiteral("发送失败")}};
        if (texts.contains(result))
            alertWithTitle(QStringLiteral("提示信息"), texts.value(result));
        // The composer covered the screen: it appears again and reads the book again.
        reloadTableView();
    });
}

void AddressBookController::alertWithTitle(const QString &title, const QString &message)
{
    EMAlertView::showAlertWithTitle(title, message, {}, QStringLiteral("确定"), {});
}

// Does nothing when the controller is not inside a navigation controller.
void AddressBookController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
