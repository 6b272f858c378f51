/*
 * A city picker. It fetches the provinces, and a tap on a province header fetches that province's
 * cities and lists them under it. A tap on a city reports the city and its province to the
 * delegate and pops the page. m_dataSource holds the provinces and m_citys the cities of one
 * province. m_selectRow is the tapped province and m_openLook the one drawn open. redraw turns
 * these into m_rows, a flat list of (province, city) pairs with city -1 for a header, which backs
 * the model. The locate button reverse-geocodes the first position fix into a city name.
 */
#include "orders/SetCityController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/WidthWatcher.h"
#include "orders/AreaLookup.h"
#include "platform/foundation/Format.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/ReverseGeocoder.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderHeight = 50;

QLabel *label(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(QStringLiteral("#454545")));
    return label;
}
} // namespace

SetCityController::SetCityController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void SetCityController::viewDidLoad()
{
    setTitle(QStringLiteral("设置所在城市"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    QWidget *current = FormStyle::makePanel(view());
    current->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(current);
    row->setContentsMargins(15, 0, 15, 0);
    row->addWidget(label(QStringLiteral("当前城市:"), 15, current));
    m_nowArea = label(QString(), 15, current);
    m_nowArea->setObjectName(QStringLiteral("nowArea"));
    row->addWidget(m_nowArea, 1);
    m_positionBtn = new QPushButton(QStringLiteral("定位"), current);
    m_positionBtn->setObjectName(QStringLiteral("positionBtn"));
    m_positionBtn->setFixedSize(60, 30);
    m_positionBtn->setFocusPolicy(Qt::NoFocus);
    m_positionBtn->setStyleSheet(
        QStringLiteral("QPushButton { background: #009e6f; color: white; border: none; border-radius: 4px; }"));
    connect(m_positionBtn, &QPushButton::clicked, this, &SetCityController::positionBtnClick);
    row->addWidget(m_positionBtn);

    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("CityTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    TouchScrolling::makePlainList(m_tableView, AreaLookup::kRowHeight);
    connect(m_tableView, &QTableView::clicked, this, &SetCityController::rowTapped);
    // The rows are placed for the list's width: made again when it changes.
    WidthWatcher::follow(m_tableView->viewport(), this, [this] { redraw(); });

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    column->addWidget(current);
    column->addWidget(m_tableView, 1);

    reloadTableView();
    // Made with the screen and stopped as it closes; it starts only on a tap.
    m_locationManager = new LocationSource(this);
    connect(m_locationManager, &LocationSource::locationUpdated, this, &SetCityController::located);
    // Locating is offered only on the main page; positionBtnClick checks the same flag.
    m_positionBtn->setVisible(m_isMainPage);
    if (!m_defaultCity.isEmpty())
        m_nowArea->setText(m_defaultCity);
}

void SetCityController::didClose()
{
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
}

// A new province list resets every selection, because the old indexes no longer point at the same
// provinces.
void SetCityController::reloadTableView()
{
    AppServer::send(this, AreaLookup::provinces(false), [this](const ServerReply &reply) {
        m_dataSource = AreaLookup::records(reply);
        m_selectRow = -1;
        m_openLook = -1;
        m_citys.clear();
        redraw();
    });
}

void SetCityController::reloadRowButtonClick(QAbstractButton *button)
{
    // The header button's tag holds section plus kHeaderTagBase, so subtracting the base gives
    // back the province index.
    const int section = ViewTag::tag(button) - kHeaderTagBase;
    m_citys.clear();
    // Whichever province was drawn open is drawn closed now.
    m_openLook = -1;
    // Tapping the selected province again closes it. Any other tap selects the new province and
    // redraws it closed until its cities arrive.
    if (section == m_selectRow) {
        m_selectRow = -1;
        redraw();
        return;
    }
    m_selectRow = section;
    redraw();
    if (section >= 0 && section < m_dataSource.size())
        reloadTableViewRow(section);
}

void SetCityController::reloadTableViewRow(int section)
{
    const QVariantMap province = m_dataSource.at(section);
    const QString id = Format::describe(province.value(QStringLiteral("id")));
    AppServer::send(this, AreaLookup::children(id), [this, section, province](const ServerReply &reply) {
        // A province closed, or replaced by another, before its cities came stays as it is.
        if (section != m_selectRow || m_dataSource.value(section) != province)
            return;
        m_citys = AreaLookup::records(reply);
        m_openLook = section;
        redraw();
    });
}

void SetCityController::rowTapped(const QModelIndex &index)
{
    // An unknown row gives (-1, -1). A header row has city -1. Either way the bounds check
    // returns, so only city rows act.
    const auto [section, city] = m_rows.value(index.row(), {-1, -1});
    if (city < 0 || city >= m_citys.size() || section != m_selectRow)
        return;
    const QVariantMap chosen = m_citys.at(city);
    const QVariantMap province = m_dataSource.value(section);
    m_nowArea->setText(AreaLookup::name(chosen));
    if (m_delegateLifetime && m_delegate)
        m_delegate->SetCityCallBackGetCity(chosen, province);
    backPage();
}

void SetCityController::positionBtnClick()
{
    if (m_isMainPage && m_locationManager)
        m_locationManager->startUpdatingLocation();
}

void SetCityController::located(const QGeoPositionInfo &fix)
{
    // Stops after the first fix, so one tap yields one lookup.
    m_locationManager->stopUpdatingLocation();
    MapServices::shared()->reverseGeocoder()->reverseGeocode(
        fix.coordinate(), this, [this](const QList<Placemark> &placemarks, const QString &error) {
            if (!error.isEmpty() || placemarks.isEmpty())
                return;
            QString city = placemarks.first().locality;
            // Drops the character "市" from the locality, so "北京市" becomes "北京". The delegate gets
            // a map with only the name and an empty province.
            city.remove(QStringLiteral("市"));
            if (city.isEmpty())
                return;
            m_nowArea->setText(city);
            if (m_delegateLifetime && m_delegate)
                m_delegate->SetCityCallBackGetCity({{QStringLiteral("name"), city}}, {});
        });
}

void SetCityController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int SetCityController::headerRow(int section) const
{
    // Returns -1 when the section has no header row.
    return int(m_rows.indexOf(QPair<int, int>(section, -1)));
}

void SetCityController::redraw()
{
    if (!m_tableView)
        return;
    m_rows.clear();
    // Example: three provinces with province 1 open and two cities give the rows (0,-1), (1,-1),
    // (1,0), (1,1), (2,-1).
    for (int section = 0; section < m_dataSource.size(); ++section) {
        m_rows.append({section, -1});
        if (section == m_openLook) {
            for (int city = 0; city < m_citys.size(); ++city)
                m_rows.append({section, city});
        }
    }
    m_model->removeRows(0, m_model->rowCount());
    m_model->insertRows(0, int(m_rows.size()));
    const int width = m_tableView->viewport()->width();
    for (int row = 0; row < m_rows.size(); ++row) {
        const auto [section, city] = m_rows.at(row);
        const QString name = AreaLookup::name(city < 0 ? m_dataSource.at(section) : m_citys.at(city));
        auto *item = new QStandardItem(name);
        item->setEditable(false);
        m_model->setItem(row, item);
        // Each row is drawn by a widget built for the viewport's current width; this is why a
        // width change calls redraw.
        m_tableView->setIndexWidget(item->index(), city < 0 ? makeHeader(section, width) : AreaLookup::makeRow(name, 50, width));
    }
    // The rows take their places now, not on the view's next layout pass.
    m_tableView->doItemsLayout();
}

QWidget *SetCityController::makeHeader(int section, int width)
{
    auto *header = FormStyle::makePanel(nullptr);
    QLabel *name = label(AreaLookup::name(m_dataSource.at(section)), 16, header);
    name->setObjectName(QStringLiteral("areaName"));
    // The name leaves 50 pixels on the right for the arrow.
    name->setGeometry(15, 0, width - 50, kHeaderHeight);
    auto *button = new QPushButton(header);
    button->setCheckable(true);
    // The checked state selects the down-arrow icon; it follows m_openLook, so a province whose
    // cities have not arrived yet shows the up arrow.
    button->setChecked(section == m_openLook);
    button->setFocusPolicy(Qt::NoFocus);
    QIcon icon;
    icon.addPixmap(ImageLibrary::named(QStringLiteral("areaup_jt"), QSize(16, 10)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ImageLibrary::named(QStringLiteral("areadown_jt"), QSize(16, 10)), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 10));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: right;"
                                         " padding-right: 20px; }"));
    // The button covers the whole header, so a tap anywhere on it opens or closes the province.
    button->setGeometry(0, 0, width, kHeaderHeight);
    ViewTag::set(button, section + kHeaderTagBase);
    connect(button, &QPushButton::clicked, this, [this, button] { reloadRowButtonClick(button); });
    auto *line = new QWidget(header);
    FormStyle::setBackground(line, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    line->setGeometry(0, kHeaderHeight - 1, width, 1);
    return header;
}
