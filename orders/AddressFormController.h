#pragma once

#include "orders/AddrCityControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;

// The address form both "新建收货地址" and "修改收货地址" are made of: receiver, salutation,
// phone, region (from the region picker) and street; "保存" sends it and closes the form.
class AddressFormController : public ViewController, public AddrCityControllerDelegate {
    Q_OBJECT
public:
    enum Tag { NameTag = 100, SirTag = 101, MadamTag = 102, PhoneTag = 103, RegionTag = 104, StreetTag = 105 };

    // The salutation that will be sent: "先生" or "女士".
    QString sex() const { return m_sex; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QLineEdit *field(int tag) const;
    QAbstractButton *sexButton(int tag) const;
    QAbstractButton *regionButton() const { return m_regionButton; }
    bool isSaving() const { return m_saving; }

    void baocunClick();
    void selectSexBtn(QAbstractButton *button);
    void toCityPage();
    void backBtnClick();
    void AddrCityControllerString(const QString &region) override;

protected:
    struct Look {
        QString title;
        QString streetPlaceholder;
        QString successText;
        int regionFieldX;
        int regionButtonX;
        int streetCaptionWidth;
    };
    AddressFormController(const Look &look, QObject *parent);

    void viewDidLoad() override;
    // The edit form's record id; invalid for a new address.
    virtual std::optional<QVariant> recordId() const { return std::nullopt; }
    // Fills the fields once they exist; the salutation is set before.
    virtual void fillFields() {}
    // Selects the button of `sex` ("先生", else "女士") and takes its salutation.
    void showSex(const QString &sex);

private:
    // Keeps `widget` as far from the view's right edge as it stands now, at any later width.
    void followWidth(QWidget *widget);
    void layOut();

    Look m_look;
    QString m_sex = QStringLiteral("先生");
    QPointer<QScrollArea> m_scrollView;
    QPointer<QAbstractButton> m_regionButton;
    QPointer<QWidget> m_content;
    // Widgets whose width follows the view's, with the gap they keep to its right edge.
    QList<QPair<QPointer<QWidget>, int>> m_followers;
    bool m_saving = false;
};
