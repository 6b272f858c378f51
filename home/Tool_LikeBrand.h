#pragma once

#include "home/ToolLikeBrandDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <concepts>

class DimmingView;
class PanelSlide;
class QMouseEvent;
class QPushButton;
class QWidget;

// "喜好牌类": a bottom sheet over the dimmed window on which the member ticks any number of
// card types. A tap on the dimming answers with the ticked ids and closes; dragging the sheet
// down by its title closes it without an answer.
//     Tool_LikeBrand *sheet = Tool_LikeBrand::shareInstance();
//     sheet->setShowContentViewByArray(types, "3,1,");
//     sheet->setToolLikeBrandDelegate(this);
//     sheet->showByAnimaDefault();
class Tool_LikeBrand : public QObject {
    Q_OBJECT
public:
    static Tool_LikeBrand *shareInstance();

    Tool_LikeBrand();
    ~Tool_LikeBrand() override;

    // Rebuilds the sheet for `items` (records with "name" shown and "id" collected); `selectStrs`
    // holds the ids already chosen, each followed by ",". An empty list changes nothing.
    Tool_LikeBrand *setShowContentViewByArray(const QVariantList &items, const QString &selectStrs);  // setShowContentViewByArray:withSelectStrs:

    // The answer goes to `delegate` while it lives; the sheet does not keep it alive.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ToolLikeBrandDelegate>
    void setToolLikeBrandDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    void showByAnimaDefault();
    // Answers, then closes.
    void hideByAnimaDefault();
    void selectItemMethod(QPushButton *button);

    bool isShown() const { return m_isShown; }
    bool startMoving() const { return m_startMoving; }
    QVariantList dataSource() const { return m_dataSource; }
    QString selectItems() const { return m_selectItems; }
    // The dimming over the whole window and the panel on it.
    QWidget *view() const;
    QWidget *panel() const { return m_panel; }
    QList<QPushButton *> buttons() const;

private:
    void createTableViewUI();
    void closeUnanswered();
    void takeOffWindow();
    void touchesBegan(QMouseEvent *event);
    void touchesMoved(QMouseEvent *event);
    void touchesEnded(QMouseEvent *event);
    int slideMs(int perItem) const;
    QString idAt(int index) const;

    QPointer<DimmingView> m_view;
    QPointer<QWidget> m_panel;
    PanelSlide *m_slide;
    QVariantList m_dataSource;
    QString m_selectItems;
    bool m_isShown = false;
    bool m_startMoving = false;
    bool m_closing = false;
    int m_startY = 0;
    QPointer<QObject> m_delegateLifetime;
    ToolLikeBrandDelegate *m_delegate = nullptr;
};
