#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

class OccupantGridView;
class QStandardItemModel;
class TitleDetailCell;

// The table of the group and chatroom details: the member grid in row 0 (as high as the grid
// plus 40), then rows of a title and a detail, 50 high, then the footer when there is one: it
// scrolls with the rows, so no row is ever hidden behind it.
class GridDetailTable : public QTableView {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString detail;
        bool disclosure = false;
    };

    explicit GridDetailTable(QWidget *parent = nullptr);

    QStandardItemModel *detailModel() const { return m_model; }
    OccupantGridView *grid() const { return m_grid; }
    // The rows under the grid; the grid's row and the footer stay as they are.
    void setRows(const QList<Row> &rows);
    // `footer` (the table's from now on) becomes the last row, `height` high.
    void setFooterView(QWidget *footer, int height);
    // The footer's row; -1 without one.
    int footerRow() const;
    TitleDetailCell *cellAt(int row) const;
    // Row 0 follows the grid's height.
    void gridChanged();

Q_SIGNALS:
    void rowTapped(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStandardItemModel *m_model;
    OccupantGridView *m_grid;
    QPointer<QWidget> m_footer;
};
