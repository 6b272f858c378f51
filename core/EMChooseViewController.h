#pragma once

#include "core/EMChooseViewDelegate.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <concepts>
#include <functional>

class QStandardItemModel;

// A multiple-choice list of records (user names) filed under the letter index: one section
// per letter that holds records, a header and an index entry each. Subclasses load the
// records, make the rows and decide what a tap does.
class EMChooseViewController : public ViewController {
    Q_OBJECT
public:
    enum Role { SectionRole = Qt::UserRole + 1, RecordRole, HeaderRole };
    static constexpr int kRowHeight = 50;

    explicit EMChooseViewController(QObject *parent = nullptr);

    // The text a record is filed by, and the order within a letter; set by subclasses.
    void setObjectComparisonStringBlock(std::function<QString(const QString &record)> block) { m_fileBy = std::move(block); }
    void setComparisonObjectSelector(std::function<bool(const QString &a, const QString &b)> block) { m_lessThan = std::move(block); }

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, EMChooseViewDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    EMChooseViewDelegate *delegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    // The letter section of `text` (its first character, upper-cased); -1 when it is empty.
    int sectionForString(const QString &text) const;
    // One group per letter title, filed and ordered by the blocks; refills sectionTitles.
    QList<QStringList> sortRecords(const QStringList &records);

    const QStringList &sectionTitles() const { return m_sectionTitles; }
    const QList<QStringList> &dataSource() const { return m_dataSource; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    SectionIndexBar *indexBar() const { return m_indexBar; }
    // The table row of a record; -1 when it is not listed.
    int rowOfRecord(const QString &record) const;
    // The rows' widgets, made while in view.
    VisibleRowWidgets *rowWidgets() const { return m_rows; }

protected:
    void viewDidLoad() override;
    // Fills dataSource from the subclass's records and redraws.
    void setRecords(const QStringList &records);
    // Takes groups filed elsewhere (off the UI thread, say), one per letter title, and redraws.
    void setDataSource(QList<QStringList> groups);
    // The row widget of a record; the subclass's.
    virtual QWidget *makeRow(const QString &record) = 0;
    virtual void rowTapped(const QString &record) = 0;

private:
    void redraw();

    std::function<QString(const QString &)> m_fileBy;
    std::function<bool(const QString &, const QString &)> m_lessThan;
    QPointer<QObject> m_delegateLifetime;
    EMChooseViewDelegate *m_delegate = nullptr;
    QStringList m_sectionTitles;
    QList<QStringList> m_dataSource;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<SectionIndexBar> m_indexBar;
    QPointer<VisibleRowWidgets> m_rows;
};
