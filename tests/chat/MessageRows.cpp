/*
 * Serves a fixed row list to a TableView. setRows keeps the rows and computes every height up
 * front. tableView forces the view to load, and viewDidLoad creates the table, fills the view with
 * it and makes this object its data source. The three data source methods answer the row count,
 * the stored height, and a cell dequeued by identifier or newly made. m_made counts only the made
 * cells, which shows how well reuse works.
 */
#include "tests/chat/MessageRows.h"

#include "chat/EMChatTimeCell.h"
#include "chat/EMChatViewCell.h"
#include "platform/ui/TableView.h"

#include <QLabel>
#include <QVBoxLayout>

MessageRows::MessageRows(const QVariantList &rows, QObject *parent)
    : ViewController(parent)
{
    setRows(rows);
}

void MessageRows::setRows(const QVariantList &rows)
{
    m_rows = rows;
    // Heights once per model, from the model alone.
    m_heights.clear();
    for (const QVariant &row : rows) {
        const MessageModelPtr model = row.value<MessageModelPtr>();
        m_heights.append(model ? EMChatViewCell::tableViewHeightForRowWithObject(*model) : EMChatTimeCell::kHeight);
    }
    // Before the view has loaded there is no table yet; viewDidLoad hands it this source later.
    if (m_table)
        m_table->reloadData();
}

TableView *MessageRows::tableView()
{
    // Called for its side effect: loading the view runs viewDidLoad, which creates m_table. Before
    // that, m_table is null.
    view();
    return m_table;
}

void MessageRows::viewDidLoad()
{
    m_table = new TableView(view());
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    QPalette palette = m_table->viewport()->palette();
    palette.setColor(QPalette::Window, QColor(0xf0, 0xf1, 0xf3));
    m_table->viewport()->setPalette(palette);
    m_table->viewport()->setAutoFillBackground(true);
    m_table->setDataSource(this);
}

int MessageRows::numberOfRowsInTableView(TableView *)
{
    return int(m_rows.size());
}

int MessageRows::tableViewHeightForRow(TableView *, int row)
{
    // value() yields 0 for a row out of range.
    return m_heights.value(row);
}

TableViewCell *MessageRows::tableViewCellForRow(TableView *tableView, int row)
{
    const QVariant value = m_rows.value(row);
    const MessageModelPtr model = value.value<MessageModelPtr>();
    // A row without a model is a time row, and its QString becomes the time cell's text.
    if (!model) {
        auto *cell = static_cast<EMChatTimeCell *>(tableView->dequeueReusableCellWithIdentifier(QStringLiteral("MessageCellTime")));
        if (!cell) {
            cell = new EMChatTimeCell;
            ++m_made;
        }
        cell->textLabel()->setText(value.toString());
        return cell;
    }
    const QString identifier = EMChatViewBaseCell::cellIdentifierForMessageModel(*model);
    auto *cell = static_cast<EMChatViewCell *>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = new EMChatViewCell(model, identifier);
        ++m_made;
    }
    // A reused cell may hold an earlier row's model, so the model is set on every call.
    cell->setMessageModel(model);
    return cell;
}
