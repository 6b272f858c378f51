#pragma once

#include "core/EMSearchBar.h"
#include "home/PY_PlaySearchControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QListWidget>
#include <QPointer>
#include <QVariantList>

#include <concepts>


// "选择玩法": the plays of one card-game category from the app server, narrowed by what the
// member types; a tapped play goes back to the opener and the screen closes.
class PY_PlaySearchController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 45;

    explicit PY_PlaySearchController(QObject *parent = nullptr);

    void setPlayTypeId(const QString &playTypeId) { m_playTypeId = playTypeId; }
    QString playTypeId() const { return m_playTypeId; }
    // Held weakly: the opener may be gone by the time a row is tapped.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, PY_PlaySearchControllerDelegate>
    void setPlayTypeDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    QVariantList dataSourceOld() const { return m_dataSourceOld; }
    QVariantList dataSource() const { return m_dataSource; }
    EMSearchBar *search() const { return m_search; }
    QListWidget *tableView() const { return m_tableView; }

    void getPlayTypesMethod();
    void reloadTableViewBySearchContent();
    void didSelectRow(int row);
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QString m_playTypeId;
    QPointer<QObject> m_delegateLifetime;
    PY_PlaySearchControllerDelegate *m_delegate = nullptr;
    QVariantList m_dataSourceOld;
    QVariantList m_dataSource;
    QPointer<EMSearchBar> m_search;
    QPointer<QListWidget> m_tableView;
};
