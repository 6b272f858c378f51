/*
 * Builds the publishing-agreement dialog over a dimmed, full-screen view. The constructor sizes
 * the view to the screen and builds a white panel holding a title, the rules in a scrolling text
 * and two text buttons. Either button goes through answer, which tells the delegate once, if it
 * still lives, and then hides the dialog and deletes it later. showView only puts the dialog on
 * the key window.
 */
#include "core/AgreementView.h"

#include "core/AppColours.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {
// The panel is inset from the screen edges by 20 at the sides and 50 at the top and bottom.
constexpr int kPanelX = 20;
constexpr int kPanelY = 50;
constexpr int kAgreementTitleHeight = 40;
constexpr int kButtonWidth = 50;
constexpr int kAgreementButtonHeight = 40;
constexpr int kAgreementCornerRadius = 4;
constexpr int kTextFont = 15;
} // namespace

// Joins the rules with newlines, one line per item after an indented first line, with no trailing
// newline.
QString AgreementView::agreementText()
{
    return QStringList{
        QStringLiteral("       本协议依据国家相关法律法规规章制定，用户同意严格遵守以下义务："),
        QStringLiteral("（1）不得传输或发表煽动抗拒、破坏宪法和法律、行政法规实施的言论，煽动颠覆国家政权，推翻社会主义制度的言论，"
                       "煽动分裂国家、破坏国家统一的言论，煽动民族仇恨、民族歧视、破坏民族团结的言论；"),
        QStringLiteral("（2）从中国大陆向境外传输资料信息时必须符合中国有关法规；"),
        QStringLiteral("（3）不得利用平台从事洗钱、窃取商业秘密、窃取个人信息等违法犯罪活动；"),
        QStringLiteral("（4）不得利用平台进行违法违规的教学传授和涉赌参赌等非法行为；"),
        QStringLiteral("（5）不得干扰平台的正常运转，不得侵入平台及国家计算机信息系统；"),
        QStringLiteral("（6）不得传输或发表任何违法犯罪的、骚扰性的、中伤他人的、辱骂性的、恐吓性的、伤害性的、庸俗的，淫秽的、"
                       "不文明的等信息资料；"),
        QStringLiteral("（7）不得传输或发表损害国家社会公共利益和涉及国家安全的信息资料或言论；"),
        QStringLiteral("（8）不得教唆他人从事本条所禁止的行为；"),
        QStringLiteral("（9）不得利用平台进行非法经营活动；"),
        QStringLiteral("（10）不得发布任何侵犯他人著作权、商标权等知识产权或合法权利的内容；"),
    }.join(QLatin1Char('\n'));
}

AgreementView::AgreementView()
    : DimmingView(QColor::fromRgbF(0, 0, 0, 0.5))
{
    setObjectName(QStringLiteral("AgreementView"));
    // The geometry is set before createContentView, which sizes everything from width() and
    // height().
    setGeometry(screenBounds());
    createContentView();
}

void AgreementView::createContentView()
{
    const int w = width();
    const int h = height();

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("AgreementPanel"));
    // A 375 by 667 screen gives a 335 by 567 panel.
    panel->setGeometry(kPanelX, kPanelY, w - 2 * kPanelX, h - 2 * kPanelY);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    roundCorners(panel, kAgreementCornerRadius);

    auto *title = new PlainLabel(QStringLiteral("发布协议"), panel);
    title->setObjectName(QStringLiteral("AgreementTitle"));
    title->setGeometry(0, 0, panel->width(), kAgreementTitleHeight);
    title->setFont(TextLayout::systemFont(16, true));
    title->setAlignment(Qt::AlignCenter);

    m_scrollView = new QScrollArea(panel);
    m_scrollView->setObjectName(QStringLiteral("AgreementScrollView"));
    // Places the text area 10 from the panel's left and w - 55 wide, which is 320 on a 375 screen.
    // It is h - 180 high and starts below the 40-high title, so on a 667 screen it ends at 527,
    // exactly where the buttons begin.
    m_scrollView->setGeometry(10, kAgreementTitleHeight, w - 55, h - 180);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->viewport()->setAutoFillBackground(false);
    TouchScrolling::enable(m_scrollView);

    // The rules' text breaks lines between any two characters, as it is measured.
    auto *text = new WrapAnywhereLabel(agreementText());
    text->setObjectName(QStringLiteral("AgreementText"));
    text->setFont(TextLayout::systemFont(kTextFont));
    // Measures the label's height at the scroll area's width with the same font, so the scroll
    // range covers the whole text.
    const int textHeight = TextLayout::wrappedHeight(text->text(), text->font(), m_scrollView->width());
    text->resize(m_scrollView->width(), textHeight);
    m_scrollView->setWidget(text);

    // Each button is 50 wide and 40 high, sits on the panel's bottom edge and starts `right`
    // points from its right edge. On a 335 panel, refuse (130) is at x 205 and accept (60) at x
    // 275.
    const auto button = [panel](const QString &title, int right) {
        auto *b = new QPushButton(title, panel);
        b->setGeometry(panel->width() - right, panel->height() - kAgreementButtonHeight, kButtonWidth, kAgreementButtonHeight);
        b->setFlat(true);
        b->setFont(TextLayout::systemFont(16));
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(AppColours::link().name()));
        return b;
    };
    QPushButton *refuse = button(QStringLiteral("不同意"), 130);
    refuse->setObjectName(QStringLiteral("AgreementRefuse"));
    connect(refuse, &QPushButton::clicked, this, &AgreementView::qxMethod);
    QPushButton *accept = button(QStringLiteral("同意"), 60);
    accept->setObjectName(QStringLiteral("AgreementAccept"));
    connect(accept, &QPushButton::clicked, this, &AgreementView::qrMethod);
}

void AgreementView::showView()
{
    showOnKeyWindow();
}

// deleteLater removes the dialog once control returns to the event loop, so answer can still
// finish after calling this.
void AgreementView::hideView()
{
    hide();
    deleteLater();
}

void AgreementView::qxMethod()
{
    answer(false);
}

void AgreementView::qrMethod()
{
    answer(true);
}

void AgreementView::answer(bool agreed)
{
    // A second tap before the dialog is gone must not answer again.
    if (m_answered)
        return;
    m_answered = true;
    // The delegate is reached only while the QObject given with it is alive, because
    // m_delegateLifetime is a QPointer that becomes null when that object is destroyed.
    if (m_delegateLifetime && m_agreementDelegate)
        m_agreementDelegate->callBackAgreementView(agreed);
    hideView();
}
