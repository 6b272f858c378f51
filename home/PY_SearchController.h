#pragma once

#include "core/ShowCustomViewDelegate.h"
#include "home/PYSearchControllerDelegate.h"
#include "home/PY_PlaySearchControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVariantMap>

#include <concepts>
#include <memory>


// "筛选": narrows the invitation list by the gender asked for, the time, who pays and the play.
// It edits the list's own filter state in place, so choices left with the back item are not
// applied but show again on reopening and go out with the next "确认".
class PY_SearchController : public ViewController, public ShowCustomViewDelegate, public PY_PlaySearchControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kTimeField = 130;
    static constexpr int kPayerField = 140;
    // Kept beside "playId" so a reopened filter names the play it still applies.
    static inline const QString kPlayNameKey = QStringLiteral("playName");

    explicit PY_SearchController(QObject *parent = nullptr);

    void setPlayTypeId(const QString &playTypeId) { m_playTypeId = playTypeId; }
    QString playTypeId() const { return m_playTypeId; }
    void setSelectParam(std::shared_ptr<QVariantMap> selectParam) { m_selectParam = std::move(selectParam); }
    std::shared_ptr<QVariantMap> selectParam() const { return m_selectParam; }
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, PYSearchControllerDelegate>
    void setPySearchDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }
    QVariantMap selectPlay() const { return m_selectPlay; }

    QList<QPushButton *> genderButtons() const;
    QLineEdit *wfText() const { return m_wfText; }
    QLineEdit *timeText() const { return m_timeText; }
    QLineEdit *mdText() const { return m_mdText; }
    QPushButton *wfButton() const { return m_wfButton; }
    QPushButton *timeButton() const { return m_timeButton; }
    QPushButton *mdButton() const { return m_mdButton; }

    void topButtonClick(QPushButton *button);
    void wfButtonClick();
    void timeButtonClick();
    void mdButtonClick();
    void submiteButtonClick();
    void backPage();

    void callBackShowCustomViewSelectItems(const QString &selectItems) override;
    void callBackPlaySearchController(const QVariantMap &play) override;

protected:
    void viewDidLoad() override;

private:
    QWidget *makeRow(const QString &caption, QLineEdit *&text, QPushButton *&button, int fieldTag);
    void showPicker(int tag, const QStringList &items, const QString &title);
    QVariantMap &state();

    QString m_playTypeId;
    std::shared_ptr<QVariantMap> m_selectParam;
    QVariantMap m_selectPlay;
    QPointer<QObject> m_delegateLifetime;
    PYSearchControllerDelegate *m_delegate = nullptr;
    const QStringList m_buttons;
    const QStringList m_times;
    const QStringList m_payers;
    int m_pickerTag = 0;

    QPointer<QWidget> m_topView;
    QPointer<QLabel> m_wfLab;
    QPointer<QLineEdit> m_wfText;
    QPointer<QPushButton> m_wfButton;
    QPointer<QLabel> m_timeLab;
    QPointer<QLineEdit> m_timeText;
    QPointer<QPushButton> m_timeButton;
    QPointer<QLabel> m_mdLab;
    QPointer<QLineEdit> m_mdText;
    QPointer<QPushButton> m_mdButton;
};
