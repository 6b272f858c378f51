#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QString>

// "二维码名片": the member's avatar, nickname and a QR code of the login name, which the
// scanner reads back as the member. Opened by the profile page (avatar and nickname given)
// and by the scanner's own-card button (nothing given: no name, no avatar fetch).
class My_QrCodeController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QString headUrl() const { return m_headUrl; }
    void setHeadUrl(const QString &url) { m_headUrl = url; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    QLabel *headImg() const { return m_headImg; }
    QLabel *headName() const { return m_headName; }
    QLabel *qrCodeImage() const { return m_qrCodeImage; }
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QString m_headUrl;
    QString m_name;
    QPointer<QLabel> m_headImg;
    QPointer<QLabel> m_headName;
    QPointer<QLabel> m_qrCodeImage;
};
