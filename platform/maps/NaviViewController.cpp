/*
 * Builds the navigation screen: a guidance row with a turn button, distance and road, the map, and
 * a bar with close, remaining distance and time, and more. NaviManager drives it through
 * showRoute, setPosition and setNaviInfo. A view show mode of 0 keeps the map centred on the
 * member, and 1 shows the whole route. Route and mode changes redraw through refreshMap, which
 * does nothing until loadView has made the map.
 */
#include "platform/maps/NaviViewController.h"

#include "platform/maps/MapView.h"
#include "platform/ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {
QString arrowFor(RouteStep::Turn turn)
{
    switch (turn) {
    case RouteStep::Turn::Left:
        return QStringLiteral("↰");
    case RouteStep::Turn::Right:
        return QStringLiteral("↱");
    case RouteStep::Turn::Arrive:
        return QStringLiteral("◎");
    default:
        return QStringLiteral("↑");
    }
}

QString distanceText(double metres)
{
    // At 1000 metres and above, one decimal of kilometres is shown, so 1500 gives 1.5; below that,
    // whole metres are shown, so 999.6 appears as 1000 in the metre unit.
    if (metres >= 1000)
        return QStringLiteral("%1公里").arg(metres / 1000, 0, 'f', 1);
    return QStringLiteral("%1米").arg(qRound(metres));
}
} // namespace

NaviViewController::NaviViewController(QObject *parent)
    : ViewController(parent)
{
}

void NaviViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("naviScreen"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(root);
    top->setObjectName(QStringLiteral("naviGuide"));
    top->setStyleSheet(QStringLiteral("#naviGuide { background: #1f2a36; } QLabel { color: white; }"));
    auto *topRow = new QHBoxLayout(top);
    m_turn = new QPushButton(arrowFor(RouteStep::Turn::Straight), top);
    m_turn->setObjectName(QStringLiteral("turnIndicator"));
    m_turn->setFixedSize(64, 64);
    m_turn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #2e7d32; border: none; border-radius: 6px;"
                                         " font-size: 36px; }"));
    connect(m_turn, &QPushButton::clicked, this, &NaviViewController::turnIndicatorTapped);
    auto *texts = new QVBoxLayout;
    m_distance = new PlainLabel(top);
    m_distance->setObjectName(QStringLiteral("naviDistance"));
    m_distance->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    m_road = new PlainLabel(top);
    m_road->setObjectName(QStringLiteral("naviRoad"));
    m_road->setStyleSheet(QStringLiteral("font-size: 16px;"));
    texts->addWidget(m_distance);
    texts->addWidget(m_road);
    topRow->addWidget(m_turn);
    topRow->addLayout(texts, 1);
    layout->addWidget(top);

    m_map = new MapView(root);
    m_map->setZoomLevel(16);
    layout->addWidget(m_map, 1);

    auto *bottom = new QWidget(root);
    bottom->setObjectName(QStringLiteral("naviBar"));
    bottom->setStyleSheet(QStringLiteral("#naviBar { background: white; } QPushButton { color: #454545; background: #ececec;"
                                         " border: none; border-radius: 4px; padding: 8px 14px; font-size: 15px; }"));
    auto *bottomRow = new QHBoxLayout(bottom);
    auto *close = new QPushButton(QStringLiteral("关闭"), bottom);
    close->setObjectName(QStringLiteral("naviClose"));
    connect(close, &QPushButton::clicked, this, &NaviViewController::closeTapped);
    m_remaining = new PlainLabel(bottom);
    m_remaining->setObjectName(QStringLiteral("naviRemaining"));
    m_remaining->setAlignment(Qt::AlignCenter);
    auto *more = new QPushButton(QStringLiteral("更多"), bottom);
    more->setObjectName(QStringLiteral("naviMore"));
    connect(more, &QPushButton::clicked, this, &NaviViewController::moreTapped);
    bottomRow->addWidget(close);
    bottomRow->addWidget(m_remaining, 1);
    bottomRow->addWidget(more);
    layout->addWidget(bottom);
    setView(root);
    // Draws any route handed over by showRoute before the view existed.
    refreshMap();
}

void NaviViewController::setViewShowMode(int mode)
{
    m_viewShowMode = mode;
    refreshMap();
}

void NaviViewController::showRoute(const Route &route)
{
    m_route = route;
    refreshMap();
}

void NaviViewController::setPosition(const QGeoCoordinate &at)
{
    m_position = at;
    // In any other mode the map keeps its route overview; the position is still stored so
    // refreshMap can centre on it.
    if (m_viewShowMode == 0 && m_map)
        m_map->setCenterCoordinate(at);
}

void NaviViewController::setNaviInfo(const NaviInfo &info)
{
    // The labels exist only after loadView, so info sent earlier is dropped, not stored.
    if (!isViewLoaded())
        return;
    m_turn->setText(arrowFor(info.turn));
    m_distance->setText(info.turn == RouteStep::Turn::Arrive ? distanceText(info.distanceToTurn) + QStringLiteral("后到达")
                                                             : distanceText(info.distanceToTurn) + QStringLiteral("后"));
    m_road->setText(info.turn == RouteStep::Turn::Arrive ? QStringLiteral("目的地") : QStringLiteral("进入") + info.nextRoad);
    // Minutes are rounded up, so 450 seconds shows as 8.
    m_remaining->setText(QStringLiteral("剩余%1 · %2分钟").arg(distanceText(info.remainingDistance)).arg(qCeil(info.remainingTime / 60)));
}

void NaviViewController::refreshMap()
{
    if (!m_map)
        return;
    // Everything is cleared first so repeated calls don't stack lines and pins; a route of fewer
    // than two points leaves the map empty.
    m_map->removeAllOverlays();
    m_map->removeAllAnnotations();
    if (m_route.path.size() < 2)
        return;
    m_map->addPolyline(m_route.path);
    const int end = m_map->addAnnotation({m_route.path.last(), QStringLiteral("终点"), QString(), nullptr, true});
    const int start = m_map->addAnnotation({m_route.path.first(), QStringLiteral("起点"), QString(), nullptr, true});
    // Both pins are fitted when the overview mode is on or no position has arrived yet; otherwise
    // the map zooms to 16 and centres on the member.
    if (m_viewShowMode == 1 || !m_position.isValid()) {
        m_map->showAnnotations({start, end});
    } else {
        m_map->setZoomLevel(16);
        m_map->setCenterCoordinate(m_position);
    }
}
