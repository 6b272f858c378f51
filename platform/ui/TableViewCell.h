#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One row of a TableView. Rows are kept for reuse under their identifier: a row taken back
// out of the pool is given its new content by the table's data source.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit TableViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // Fills the row; subclasses add their views here.
    QWidget *contentView() const { return m_contentView; }
    // The row's own text, 15 from its left edge, made on first use.
    QLabel *textLabel();

    // Called as the row goes back to the pool.
    virtual void prepareForReuse() {}

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_reuseIdentifier;
    QWidget *m_contentView;
    QLabel *m_textLabel = nullptr;
};
