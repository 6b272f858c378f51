#pragma once

#include <QStringList>
#include <QWidget>

class QTableView;

// The letter index at the right edge of a letter-grouped list: one entry per title, tapping
// one asks the list to scroll to that letter. It lies over the table and follows its size.
class SectionIndexBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 20;
    static constexpr int kHeaderHeight = 22;

    explicit SectionIndexBar(QTableView *table);

    // Hidden without titles.
    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }

    // The grey 22-point header of a letter section, its title at x 10.
    static QWidget *makeHeader(const QString &title);

Q_SIGNALS:
    void titleTapped(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTableView *m_table;
    QStringList m_titles;
};
