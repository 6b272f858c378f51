#pragma once

#include <QList>
#include <QString>
#include <QTableView>

class OccupantGridView;
class QStandardItemModel;
class TitleDetailCell;

// The table of the group and chatroom details: the member grid in row 0 (as high as the grid
// plus 40), then rows of a title and a detail, 50 high.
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
    // The rows under the grid; the grid's row stays as it is.
    void setRows(const QList<Row> &rows);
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
};
