/*
 * Puts a one-column table on the controller's view, fed by a QStandardItemModel that redraw()
 * rebuilds from dataSource. Each non-empty letter group gets a header row followed by one row per
 * record, and each row is tagged with its section and its role. Row widgets come from
 * VisibleRowWidgets: headers from SectionIndexBar, records from the subclass's makeRow. Taps on
 * record rows go to rowTapped, and the index bar scrolls to the header whose title was tapped.
 * Records arrive through setRecords, filed by the subclass's blocks, or already grouped through
 * setDataSource.
 */
#include "core/EMChooseViewController.h"

#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

EMChooseViewController::EMChooseViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void EMChooseViewController::viewDidLoad()
{
    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("ChooseTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    TouchScrolling::enable(m_tableView);
    // Rows get their widgets as they come into view: every buddy of a long list is no widget.
    m_rows = new VisibleRowWidgets(m_tableView, [this](const QModelIndex &index) -> QWidget * {
        // A header row becomes a section header showing its title, and a record row becomes the
        // subclass's widget for its record.
        if (index.data(HeaderRole).toBool())
            return SectionIndexBar::makeHeader(index.data().toString());
        return makeRow(index.data(RecordRole).toString());
    });
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QString record = index.data(RecordRole).toString();
        // Taps on header rows, and on rows that carry no record, are ignored.
        if (!index.data(HeaderRole).toBool() && !record.isEmpty())
            rowTapped(record);
    });
    m_indexBar = new SectionIndexBar(m_tableView);
    connect(m_indexBar, &SectionIndexBar::titleTapped, this, [this](const QString &title) {
        // Finds the first header with the tapped title. A title with no header row does nothing.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row, 0);
            if (index.data(HeaderRole).toBool() && index.data().toString() == title) {
                m_tableView->scrollTo(index, QAbstractItemView::PositionAtTop);
                return;
            }
        }
    });
}

int EMChooseViewController::sectionForString(const QString &text) const
{
    if (text.isEmpty())
        return -1;
    // Only the first character counts: "zhang" becomes "Z", which is then looked up with
    // Pinyin::sectionIndex.
    return Pinyin::sectionIndex(text.left(1).toUpper());
}

QList<QStringList> EMChooseViewController::sortRecords(const QStringList &records)
{
    m_sectionTitles = Pinyin::sectionTitles();
    // Without a text to file by, nothing is listed.
    if (!m_fileBy)
        return QList<QStringList>(m_sectionTitles.size());
    using Entry = LetterSections::Entry<QString>;
    // Each record is filed by the first character of its file-by text, upper-cased. Without a
    // less-than block the comparison is always false, so the order within a letter is left to
    // LetterSections::file.
    return LetterSections::file(records, [this](const QString &record) { return m_fileBy(record).left(1).toUpper(); },
                                [this](const Entry &a, const Entry &b) { return m_lessThan && m_lessThan(a.record, b.record); });
}

int EMChooseViewController::rowOfRecord(const QString &record) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Returns the first matching record row, so duplicate records return the earliest one.
        if (!index.data(HeaderRole).toBool() && index.data(RecordRole).toString() == record)
            return row;
    }
    return -1;
}

void EMChooseViewController::setRecords(const QStringList &records)
{
    m_dataSource = sortRecords(records);
    redraw();
}

void EMChooseViewController::setDataSource(QList<QStringList> groups)
{
    // The titles are refreshed so the groups are read against the same titles that sortRecords
    // uses.
    m_sectionTitles = Pinyin::sectionTitles();
    m_dataSource = std::move(groups);
    redraw();
}

void EMChooseViewController::redraw()
{
    // Before viewDidLoad there is no table. dataSource is kept, but nothing is drawn.
    if (!m_tableView)
        return;
    // clear() also drops the column count, so the count is set back to one.
    m_model->clear();
    m_model->setColumnCount(1);
    QStringList titles;
    QList<QStandardItem *> items;
    QList<int> headerRows;
    for (qsizetype section = 0; section < m_dataSource.size(); ++section) {
        const QStringList &group = m_dataSource.at(section);
        // An empty group gets no header and no index title, so the index bar lists only letters
        // that hold records. A title is taken by the group's position; value() gives an empty
        // title past the end.
        if (group.isEmpty())
            continue;
        const QString title = m_sectionTitles.value(section);
        titles.append(title);
        auto *header = new QStandardItem(title);
        header->setEditable(false);
        header->setData(true, HeaderRole);
        header->setData(int(section), SectionRole);
        // Records each header's row in the final model. For groups A {a1, a2} and C {c1}, the
        // headers land on rows 0 and 3.
        headerRows.append(int(items.size()));
        items.append(header);
        for (const QString &record : group) {
            auto *item = new QStandardItem(record);
            item->setEditable(false);
            item->setData(record, RecordRole);
            item->setData(int(section), SectionRole);
            items.append(item);
        }
    }
    // All rows go in with one append, so the view gets a single insertion.
    m_model->invisibleRootItem()->appendRows(items);
    for (int row : std::as_const(headerRows))
        m_tableView->setRowHeight(row, SectionIndexBar::kHeaderHeight);
    // The row widgets are refreshed for the rows just inserted.
    m_rows->update();
    m_indexBar->setTitles(titles);
}
