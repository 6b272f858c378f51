/*
 * Shows one product's server page with a bottom bar of minus, count, plus and "购买". m_proCount
 * starts at 1, and each step button changes it within the range 1 to the int maximum. showCount
 * writes the count to the label and enables minus only above 1. "购买" hands the id, name, price and
 * the count as text to the order screen.
 */
#include "home/Home_MallDetailController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "platform/foundation/Format.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QHBoxLayout>

#include <limits>

namespace {
// Makes a flat 40 by 40 button that shows the named image as its whole face, with no border or
// background.
QPushButton *stepButton(const QString &image, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(40, 40);
    button->setIcon(QIcon(ImageLibrary::named(image)));
    button->setIconSize(QSize(40, 40));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}
} // namespace

Home_MallDetailController::Home_MallDetailController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::RefuseMessages, parent)
{
}

void Home_MallDetailController::viewDidLoad()
{
    // A product named "X" gets the title "X详情".
    setUpPage(Format::string(QStringLiteral("%@详情"), m_mallName), true);

    QHBoxLayout *bar = addBottomBar();
    m_jianButton = stepButton(QStringLiteral("jian"), QStringLiteral("jian"), view());
    // Starts disabled because the count starts at 1; showCount keeps this in step afterwards.
    m_jianButton->setEnabled(false);
    m_proCountLable = new PlainLabel(view());
    m_proCountLable->setObjectName(QStringLiteral("proCount"));
    m_proCountLable->setFixedWidth(40);
    m_proCountLable->setFont(TextLayout::systemFont(16));
    m_proCountLable->setAlignment(Qt::AlignCenter);
    m_proCountLable->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_jiaButton = stepButton(QStringLiteral("jia"), QStringLiteral("jia"), view());
    m_buyButton = makeBarButton(QStringLiteral("购买"), QSize(120, 40), view());
    m_buyButton->setObjectName(QStringLiteral("buy"));
    // minus at x 10, the count between it and plus at 90, "购买" 10 from the right edge.
    bar->addSpacing(10);
    bar->addWidget(m_jianButton);
    bar->addWidget(m_proCountLable);
    bar->addWidget(m_jiaButton);
    bar->addStretch();
    bar->addWidget(m_buyButton);
    bar->addSpacing(10);
    connect(m_jianButton, &QPushButton::clicked, this, &Home_MallDetailController::jian);
    connect(m_jiaButton, &QPushButton::clicked, this, &Home_MallDetailController::jia);
    connect(m_buyButton, &QPushButton::clicked, this, &Home_MallDetailController::puyProductMethod);
    // Puts "1" in the label before the page loads.
    showCount();

    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/product/productDetail.html"), {{QStringLiteral("productId"), m_mallId}}),
             true);
}

void Home_MallDetailController::showCount()
{
    m_proCountLable->setText(Format::string(QStringLiteral("%d"), m_proCount));
    // At 1 the minus button goes grey, so the count cannot be stepped below 1 from the screen.
    m_jianButton->setEnabled(m_proCount > 1);
}

void Home_MallDetailController::jian()
{
    if (m_proCount > 1)
        --m_proCount;
    showCount();
}

void Home_MallDetailController::jia()
{
    // Stops at the int maximum, so the count never overflows.
    if (m_proCount < std::numeric_limits<int>::max())
        ++m_proCount;
    showCount();
}

void Home_MallDetailController::puyProductMethod()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The quantity goes on as text, for example a count of 3 as "3".
    ScreenDirectory::push(navigation, Screen::MallOrder{m_mallId, m_mallName, m_mallPrice,
                                                        Format::string(QStringLiteral("%d"), m_proCount)});
}
