#pragma once

#include "core/AgreementViewDelegate.h"
#include "core/DimmingView.h"

#include <QPointer>

#include <concepts>

class QLabel;
class QPushButton;
class QScrollArea;

// The dialog with the rules of publishing ("发布协议"): it covers the window and is left only
// through "不同意" or "同意". Each use makes a new one and keeps no reference:
//     auto *agreement = new AgreementView;
//     agreement->setAgreementDelegate(this);
//     agreement->showView();
// The dialog answers once, then closes and deletes itself.
class AgreementView : public DimmingView {
    Q_OBJECT
public:
    AgreementView();  // initWithFrame

    // The answer goes to `delegate` while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, AgreementViewDelegate>
    void setAgreementDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_agreementDelegate = delegate;
    }

    void showView();
    void hideView();
    void qxMethod();  // "不同意"
    void qrMethod();  // "同意"

    // The rules, 11 lines.
    static QString agreementText();

    QScrollArea *scrollView() const { return m_scrollView; }

private:
    void createContentView();
    void answer(bool agreed);

    QPointer<QObject> m_delegateLifetime;
    AgreementViewDelegate *m_agreementDelegate = nullptr;
    QScrollArea *m_scrollView = nullptr;
    bool m_answered = false;
};
