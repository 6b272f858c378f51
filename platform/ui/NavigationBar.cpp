#include "platform/ui/NavigationBar.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {
const char kItemProperty[] = "velmoraBarButtonItem";
} // namespace

NavigationBar::Appearance &NavigationBar::appearance()
{
    static Appearance look;
    // Set once by the app at start-up; a test reset puts the default look back.
    [[maybe_unused]] static const bool resettable = (SharedInstanceRegistry::add([] { look = Appearance(); }), true);
    return look;
}

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_left(new QHBoxLayout)
    , m_right(new QHBoxLayout)
    , m_title(new PlainLabel(this))
    , m_titleHost(new QWidget(this))
{
    setObjectName(QStringLiteral("navigationBar"));
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setBold(true);
    m_title->setFont(font);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    row->setSpacing(kSpacing);
    m_left->setSpacing(kSpacing);
    m_right->setSpacing(kSpacing);
    auto *titleLayout = new QHBoxLayout(m_titleHost);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(m_title);
    // The title is placed by layOutTitle(), on the bar's middle where it fits.
    row->addLayout(m_left);
    row->addStretch(1);
    row->addLayout(m_right);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, kStatusBarHeight, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    setFixedHeight(kStatusBarHeight + kBarHeight);
}

QIcon NavigationBar::arrowPicture(Qt::ArrowType direction, const QColor &colour)
{
    QIcon icon;
    // A disabled arrow (no photo further on) is dimmed: a desktop style keeps a white one white.
    QColor dimmed = colour;
    dimmed.setAlphaF(0.35f);
    for (const auto &[mode, ink] : {std::pair{QIcon::Normal, colour}, std::pair{QIcon::Disabled, dimmed}}) {
        // Sharp on a screen of one and of two pixels a point.
        for (const int scale : {1, 2}) {
            const int side = kIconSide * scale;
            QPixmap picture(side, side);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // The app's back pictures: a 40-point square, the stroke 3 wide from (24, 9) by
            // (13, 20) to (24, 31).
            painter.scale(side / 40.0, side / 40.0);
            if (direction == Qt::RightArrow) {
                painter.translate(40, 0);
                painter.scale(-1, 1);
            }
            painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF chevron[] = {{24, 9}, {13, 20}, {24, 31}};
            painter.drawPolyline(chevron, 3);
            painter.end();
            icon.addPixmap(picture, mode);
        }
    }
    return icon;
}

QSize NavigationBar::sizeHint() const
{
    return QSize(375, kStatusBarHeight + kBarHeight);
}

QString NavigationBar::titleText() const
{
    return m_title->text();
}

QWidget *NavigationBar::viewOfItem(const BarButtonItem *item) const
{
    for (const QHBoxLayout *side : {m_left, m_right}) {
        for (int i = 0; i < side->count(); ++i) {
            QWidget *view = side->itemAt(i)->widget();
            if (view && (view == item->customView() || view->property(kItemProperty).value<QObject *>() == item))
                return view;
        }
    }
    return nullptr;
}

void NavigationBar::setItem(NavigationItem *item, bool showsBack, const QString &backTitle)
{
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    m_showsBack = showsBack;
    m_backTitle = backTitle;
    if (item)
        connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

void NavigationBar::clearSide(QHBoxLayout *side)
{
    while (QLayoutItem *entry = side->takeAt(0)) {
        if (QWidget *widget = entry->widget()) {
            // Custom views belong to their screen: only hide them.
            if (widget->property("velmoraBarButton").toBool())
                widget->deleteLater();
            else
                widget->hide();
        }
        delete entry;
    }
}

void NavigationBar::rebuild()
{
    clearSide(m_left);
    clearSide(m_right);
    const Appearance &look = appearance();
    const QString buttonStyle = QStringLiteral("QToolButton { color: %1; border: none; font-size: 15px; }")
                                    .arg(look.tintColor.name());

    const auto addItem = [&buttonStyle](QHBoxLayout *side, BarButtonItem *item) {
        QWidget *widget = item->customView();
        if (!widget) {
            auto *button = new QToolButton;
            button->setProperty("velmoraBarButton", true);
            button->setProperty(kItemProperty, QVariant::fromValue<QObject *>(item));
            button->setText(item->title());
            button->setIcon(item->image());
            // The bar's pictures carry margins of their own, drawn for a phone's bar: at a
            // desktop tool button's 16 px their glyphs shrank to 8-10 px.
            button->setIconSize(QSize(kIconSide, kIconSide));
            button->setToolButtonStyle(item->image().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
            button->setStyleSheet(buttonStyle);
            button->setEnabled(item->isEnabled());
            connect(button, &QToolButton::clicked, item, &BarButtonItem::trigger);
            widget = button;
        }
        side->addWidget(widget);
        widget->show();
    };

    if (!m_item) {
        m_title->clear();
        return;
    }
    const QList<BarButtonItem *> left = m_item->leftBarButtonItems();
    if (left.isEmpty() && m_showsBack && !m_item->hidesBackButton()) {
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("backButton"));
        back->setProperty("velmoraBarButton", true);
        // The bar's own picture at the bar's size, where a "‹" glyph read 4 x 7 px.
        back->setIcon(arrowPicture(Qt::LeftArrow, look.tintColor));
        back->setIconSize(QSize(kIconSide, kIconSide));
        back->setText(m_backTitle);
        back->setToolButtonStyle(m_backTitle.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        back->setStyleSheet(buttonStyle);
        connect(back, &QToolButton::clicked, this, &NavigationBar::backTapped);
        m_left->addWidget(back);
        back->show();
    }
    for (BarButtonItem *item : left)
        addItem(m_left, item);
    for (BarButtonItem *item : m_item->rightBarButtonItems())
        addItem(m_right, item);

    for (QObject *child : m_titleHost->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (view && view != m_title && view != m_item->titleView())
            view->hide();
    }
    if (QWidget *titleView = m_item->titleView()) {
        m_title->hide();
        if (titleView->parent() != m_titleHost)
            m_titleHost->layout()->addWidget(titleView);
        titleView->show();
    } else {
        m_title->show();
    }
    m_title->setText(m_item->title());
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(look.titleColor.name()));
    layOutTitle();
}

// A title centred on the bar, as on a phone, not in the room the buttons leave: shifted only
// where the wider side's buttons would cover it. A title view that asks for width takes all
// the room between the buttons.
void NavigationBar::layOutTitle()
{
    layout()->activate();
    const int leftEnd = m_left->count() ? m_left->geometry().right() + 1 + kSpacing : kSideMargin;
    const int rightStart = m_right->count() ? m_right->geometry().left() - kSpacing : width() - kSideMargin;
    const QRect room(leftEnd, kStatusBarHeight, std::max(0, rightStart - leftEnd), kBarHeight);
    const QWidget *titleView = m_item ? m_item->titleView() : nullptr;
    if (titleView && (titleView->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)) {
        m_titleHost->setGeometry(room);
        return;
    }
    const int wanted = std::min(m_titleHost->sizeHint().width(), room.width());
    const int centred = (width() - wanted) / 2;
    m_titleHost->setGeometry(std::clamp(centred, room.left(), room.right() + 1 - wanted), room.top(), wanted,
                             room.height());
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutTitle();
}

bool NavigationBar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The buttons' widths settle when the bar's layout runs.
    if (event->type() == QEvent::LayoutRequest)
        layOutTitle();
    return handled;
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Appearance &look = appearance();
    if (!look.backgroundImage.isNull())
        painter.drawPixmap(rect(), look.backgroundImage);
    else
        painter.fillRect(rect(), look.barTintColor);
    if (!look.shadowHidden) {
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
}
