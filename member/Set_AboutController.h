#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>

// "关于Velmora": the app's emblem, name and version, and the way to the operator's website.
class Set_AboutController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QLabel *headImage() const { return m_headImage; }
    QLabel *headName() const { return m_headName; }
    // "官方网站": the website page.
    void gwButtonClick();
    // "官方公众号": nothing behind it yet.
    void gzhButtonClick() {}
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QPointer<QLabel> m_headImage;
    QPointer<QLabel> m_headName;
};
