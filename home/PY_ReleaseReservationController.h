#pragma once

#include "core/AgreementViewDelegate.h"
#include "core/EMTextView.h"
#include "home/CardFriendsCustomControllerDelegate.h"
#include "home/Home_PGListControllerDelegate.h"
#include "home/PY_PlaySearchControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantList>
#include <QVariantMap>

// "发布邀约": when, where, card type and play, for whom, how many, who pays, a note and the
// card friends to tell. After the invitation is published each chosen friend gets a chat
// message and the form closes.
class DatePopup;
class DatePicker;

class PY_ReleaseReservationController : public ViewController,
                                        public Home_PGListControllerDelegate,
                                        public PY_PlaySearchControllerDelegate,
                                        public CardFriendsCustomControllerDelegate,
                                        public AgreementViewDelegate {
    Q_OBJECT
public:
    // Fields are tagged 100 + 10 × row, their picker buttons one more; a sheet is tagged one
    // more than its button and fills the field two below its tag.
    enum Tag {
        TimeField = 110,
        TimeButton = 111,
        PlaceField = 120,
        CardTypeField = 140,
        CardTypeButton = 141,
        CardTypeSheet = 142,
        PlayField = 150,
        PlayButton = 151,
        TargetField = 160,
        TargetButton = 161,
        TargetSheet = 162,
        CountField = 170,
        PayerField = 180,
        PayerButton = 181,
        PayerSheet = 182,
        NoteView = 190,
        FriendsButton = 211,
    };
    static inline const QString kFriendMessage = QStringLiteral("我发布了新的邀约，快来和我一起愉快的玩耍吧！嘿嘿嘿");
    static inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

    explicit PY_ReleaseReservationController(QObject *parent = nullptr);

    QLineEdit *field(int tag) const;
    QPushButton *button(int tag) const;
    EMTextView *noteView() const { return m_note; }
    QPushButton *selectPGButton() const { return m_selectPG; }
    QPushButton *publishButton() const { return m_publish; }
    QLabel *friendsLabel() const { return m_friendsLabel; }
    QScrollArea *scrollView() const { return m_scrollView; }
    // The time panel while it exists (made on the first tap of the time row).
    QWidget *timePanel() const;
    DatePicker *datePicker() const;

    QVariantMap pg() const { return m_pg; }
    QVariantList playTypeNames() const { return m_playTypeNames; }
    QVariantMap playTypeName() const { return m_playTypeName; }
    QVariantMap playType() const { return m_playType; }
    int gender() const { return m_gender; }
    int xfType() const { return m_xfType; }
    QVariantList friends() const { return m_friends; }

    void clickButtonMethod(int tag);
    void selectPG();
    void getTimeValue();
    void qxGetTimeValue();
    void releaseResMethod();
    // The publishing agreement: publishes once the member agrees. "发布" publishes without it.
    void xieyi();
    void backPage();

    void callBackPGDic(const QVariantMap &hall) override;
    void callBackPlaySearchController(const QVariantMap &play) override;
    void callBackCardFriendsSelect(const QVariantList &friends) override;
    void callBackAgreementView(bool agreed) override;

protected:
    void viewDidLoad() override;

private:
    QWidget *makeRow(QWidget *parent, int row, const QString &title, int height);
    QLineEdit *addField(QWidget *row, int tag, const QString &placeholder, int rightInset);
    // The row's caption, `value` and arrow on one line above its bottom line; the whole of it
    // is the picker button tagged `tag`.
    void addPickerButton(QWidget *row, QWidget *value, int tag);
    void createDatePickerView();
    void getPlayNames();
    void showPlayTypeSheet();
    void showSheet(int tag, const QString &title, const QStringList &entries);
    void sheetChosen(int tag, int index, const QString &title);

    QVariantMap m_pg;
    QVariantList m_playTypeNames;
    QVariantMap m_playTypeName;
    QVariantMap m_playType;
    int m_gender = 0;
    int m_xfType = 0;
    QVariantList m_friends;
    bool m_publishing = false;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_form;
    QPointer<EMTextView> m_note;
    QPointer<QPushButton> m_selectPG;
    QPointer<QPushButton> m_publish;
    QPointer<QLabel> m_friendsLabel;
    DatePopup *m_timePopup = nullptr;
};
