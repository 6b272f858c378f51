#pragma once

#include "contacts/AddressBookModel.h"
#include "core/EMSearchBar.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class QStandardItemModel;
struct AddressBookPerson;

// Invites people of the phone's address book by SMS: the contacts filed under the pinyin
// letter of their names, filtered as the member types, each with an invite button that
// opens the SMS composer on the contact's number. The book is read again, off the UI thread,
// every time the screen appears; rows have their widgets only while in view.
class AddressBookController : public ViewController {
    Q_OBJECT
public:
    using Sections = QList<QList<AddressBookModel>>;

    explicit AddressBookController(QObject *parent = nullptr);

    // One contact from one person of the book.
    static AddressBookModel modelFromPerson(const AddressBookPerson &person);
    // Files contacts under the letter of their pinyin; only letters that hold contacts remain.
    static Sections sortDataArray(const QList<AddressBookModel> &contacts, QStringList *titles);
    // The contacts of `sections` matching `searchText` (name, pinyin or number).
    static Sections filter(const Sections &sections, const QStringList &titles, const QString &searchText,
                           QStringList *shownTitles);

    const QStringList &dataSourceTitles() const { return m_dataSourceTitles; }
    const Sections &dataSource() const { return m_dataSource; }
    const Sections &dataSourceAll() const { return m_dataSourceAll; }
    EMSearchBar *searchBar() const { return m_search; }
    QTableView *tableView() const { return m_tableView; }
    // The letters of the shown sections.
    SectionIndexBar *indexBar() const { return m_indexBar; }
    QStandardItemModel *model() const { return m_model; }
    // The notice shown in place of the list on a device without an address book.
    QLabel *emptyLabel() const { return m_emptyLabel; }
    // The table row of a contact; -1 when not shown.
    int rowOfRecord(qint64 recordID) const;

    // The invite button of the contact `recordID`.
    void invitaMethod(qint64 recordID);
    void backPage();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void reloadTableView();
    void reloadTableViewBySearchContent();
    void showMessageView(const QString &tel);
    void alertWithTitle(const QString &title, const QString &message);
    QWidget *makeRow(const AddressBookModel &contact);
    // A header or contact row's widget, made when the row comes into view.
    QWidget *makeCell(const QModelIndex &index);

    QPointer<EMSearchBar> m_search;
    QPointer<QTableView> m_tableView;
    QPointer<QLabel> m_emptyLabel;
    QPointer<SectionIndexBar> m_indexBar;
    QPointer<VisibleRowWidgets> m_rows;
    QStandardItemModel *m_model;
    QStringList m_dataSourceTitlesAll;
    Sections m_dataSourceAll;
    QStringList m_dataSourceTitles;
    Sections m_dataSource;
    bool m_hasBook = true;
    // Counts readings: an older one that ends late is dropped.
    quint64 m_reading = 0;
};
