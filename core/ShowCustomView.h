#pragma once

#include "core/ShowCustomViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QVariantList>

#include <concepts>
#include <functional>

class DimmingView;
class QLabel;
class QMouseEvent;
class QPushButton;
class QWidget;
class PanelSlide;

// The app's one list picker: a short list of texts on a white panel over the dimmed window,
// either a dialog centred below the bars or a sheet standing on the bottom edge, taking one
// choice (a tap answers) or several (answered with "确定").
//
// A screen fills it, sets its tag to name the field, makes itself the delegate and shows it:
//     ShowCustomView *picker = ShowCustomView::shareInstance();
//     picker->setTag(kTimeField);
//     picker->setContentViewData(items, current, "选择时间", 0, 0);
//     picker->setShowCustomViewDelegate(this);
//     picker->showByAnimaDefault();
// and reads picker->tag() in callBackShowCustomViewSelectItems.
class ShowCustomView : public QObject {
    Q_OBJECT
public:
    static ShowCustomView *shareInstance();

    ShowCustomView();
    ~ShowCustomView() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Rebuilds the picker for `data` (each row shows an item's text). `selectItems` marks rows:
    // decimal indices joined by ",", a trailing "," allowed. `ShowEnum` 1 is the bottom sheet,
    // anything else the dialog; `SelectEnum` 1 takes several choices, anything else one.
    // An empty list changes nothing.
    void setContentViewData(const QVariantList &data, const QString &selectItems, const QString &title,
                            int ShowEnum, int SelectEnum);  // setContentViewData:selectItems:title:ShowEnum:SelectEnum:

    // The answer goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ShowCustomViewDelegate>
    void setShowCustomViewDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    void showByAnimaDefault();
    // Closes without an answer.
    void hideByAnimaDefault();
    // Closes, then answers.
    void hideByAnimaDefaultByCallBack();

    QVariantList dataSource() const { return m_dataSource; }
    QStringList dataSourceBZ() const { return m_dataSourceBZ; }  // "1" marked, "0" not, per row
    QString selectItems() const { return m_selectItems; }
    QString viewTitle() const { return m_viewTitle; }
    bool isShown() const { return m_isShown; }
    bool startMoving() const { return m_startMoving; }
    int ShowEnum() const { return m_ShowEnum; }
    int selectEnum() const { return m_selectEnum; }

    // The dimming layer over the whole window, the panel on it and the list in the panel.
    QWidget *view() const;
    QWidget *panel() const { return m_panel; }
    QTableWidget *tableView() const { return m_tableView; }
    // Whether row `row` shows its check image.
    bool isRowChecked(int row) const;

private:
    void createTableViewUI();
    QWidget *createRow(int row);
    void didSelectRow(int row);
    void takeOffWindow();
    void touchesBegan(QMouseEvent *event);
    void touchesMoved(QMouseEvent *event);
    void touchesEnded(QMouseEvent *event);
    // Moves the panel's top to `top` over `ms`, then runs `done`.
    void slidePanel(int top, int ms, std::function<void()> done = {});
    bool isSheet() const { return m_ShowEnum == 1; }
    int rowCount() const { return int(m_dataSource.size()); }

    QPointer<DimmingView> m_view;
    QPointer<QWidget> m_panel;
    QPointer<QTableWidget> m_tableView;
    QList<QPointer<QLabel>> m_checks;
    QVariantList m_dataSource;
    QStringList m_dataSourceBZ;
    QString m_selectItems;
    QString m_viewTitle;
    bool m_isShown = false;
    bool m_startMoving = false;
    // A sheet sliding away takes no more choices.
    bool m_closing = false;
    int m_ShowEnum = 0;
    int m_selectEnum = 0;
    int m_tag = 0;
    int m_startY = 0;
    int m_restingTop = 0;
    QPointer<QObject> m_delegateLifetime;
    ShowCustomViewDelegate *m_delegate = nullptr;

    PanelSlide *m_slide;
};
