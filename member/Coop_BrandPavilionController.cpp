/*
 * Builds the card-hall listing form as tables handed to the base form: fields, pickers, kept
 * picker indices, and request entries that are callables, so they read the form's state only when
 * invoked. Two rows are drawn here: the position row with its map and locate buttons, and the
 * services grid filled from the server. Three paths write the same m_latitude/m_longitude: the
 * source started on load (first update only), the one-shot locate with reverse geocoding, and the
 * map page callback, so the latest write wins. Hall types are fetched when that picker is first
 * opened; services are fetched on each load.
 */
#include "member/Coop_BrandPavilionController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/MapWebView.h"
#include "member/CoopFormLists.h"
#include "platform/foundation/Format.h"
#include "platform/kits/LocationSource.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/ReverseGeocoder.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/ViewTag.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kIntroductionHint = QStringLiteral("将显示在牌馆详情介绍内，请尽可能体现牌馆的服务特色（80字以内）");
const QString kAddressHint = QStringLiteral("请输入或点击获取牌馆地址");
constexpr int kCaptionHeight = 30;
// Two service rows of kServiceHeight plus 2, i.e. 120; buildServiceGrid adds height only from a
// third row on.
constexpr int kGridHeight = 2 * 59 + 2;
// Object name of the icon label inside each service button; selectCardServiceButton finds the icon
// by it.
const char *const kIconName = "serviceIcon";

// A null value or an absent key gives an empty string, which the callers treat as "not set", e.g.
// no checkImgUrl makes a service unchoosable.
QString recordText(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : Format::describe(value);
}
} // namespace

Coop_BrandPavilionController::Coop_BrandPavilionController(QObject *parent)
    : Coop_ApplyForm(parent)
{
    using enum Input;
    Form form;
    form.title = QStringLiteral("牌馆入驻");
    QList<Field> fields = {
        {.name = "position", .label = "牌馆位置", .input = Own, .prompt = "获取位置失败",
         .passes = [this] { return !m_latitude.isEmpty() && !m_longitude.isEmpty(); }},
        {.name = "name", .label = "牌馆名称", .prompt = "请填写姓名", .hint = "请输入牌馆名称"},
        {.name = "cardType", .label = "牌馆类型", .input = Picker, .tag = kHallTypeTag, .prompt = "请选择牌馆类型",
         .hint = "请选择牌馆类型"},
        {.name = "personalName", .label = "联系人", .prompt = "请填写联系人姓名", .hint = "请输入联系人姓名"},
        {.name = "phone", .label = "手机号码", .tag = 140, .keyboard = Qt::ImhDialableCharactersOnly,
         .prompt = "请填写手机号码", .hint = "请输入手机号码"},
        {.name = "tel", .label = "座机号码", .tag = 150, .keyboard = Qt::ImhDialableCharactersOnly,
         .prompt = "请填写座机号码", .hint = "请输入座机号码"},
        {.name = "email", .label = "电子邮箱", .tag = 160, .keyboard = Qt::ImhEmailCharactersOnly,
         .prompt = "请填写电子邮箱", .hint = "请输入电子邮箱"},
        {.name = "addr", .label = "牌馆地址", .prompt = "请填写牌馆地址", .hint = "请输入牌馆地址"},
        {.name = "startTime", .label = "营业开始", .input = Picker, .tag = 180, .prompt = "请选择营业开始时间",
         .section = 2},
        {.name = "endTime", .label = "营业结束", .input = Picker, .tag = 181, .prompt = "请选择营业结束时间",
         .section = 2},
        {.name = "serviceView", .label = "服务项目", .input = Own, .prompt = "请选择服务项目",
         .section = kServicesSection, .passes = [this] { return !brandService().isEmpty(); }},
        {.name = "accountType", .label = "账号类型", .input = Picker, .tag = 210,
         .keyboard = Qt::ImhFormattedNumbersOnly, .prompt = "请选择账号类型", .hint = "请选择账号类型", .section = 20,
         .picker = 190},
        {.name = "accountName", .label = "账户名称", .prompt = "请填写账户名称", .hint = "请输入账户名称", .section = 20},
        {.name = "jiesuanAccount", .label = "结算账号", .tag = 200, .prompt = "请填写结算账号", .hint = "请输入结算账号",
         .section = 20},
        {.name = "Introduction", .label = "牌馆简介", .input = TextView, .prompt = "请填写牌馆简介",
         .hint = kIntroductionHint, .section = 21},
        {.name = "yyzzButton", .label = "营业执照", .input = Photo, .tag = kLicenceSlot, .prompt = "请选择营业执照",
         .section = 22},
        {.name = "zmFRButton", .label = "法人身份证正面", .input = Photo, .tag = kFrontSlot,
         .prompt = "请选择法人身份证正面照片", .section = 22},
        {.name = "fmFRButton", .label = "法人身份证反面", .input = Photo, .tag = kBackSlot,
         .prompt = "请选择法人身份证反面照片", .section = 22},
        {.name = "mdButton", .label = "门店照片", .input = Photo, .tag = kStorefrontSlot, .prompt = "请选择门店照片",
         .section = 22},
    };
    // Six inside-photo slots, kFirstInsideSlot + 0 to + 5, i.e. 224 to 229; i = 0 gives
    // "dnImageButton1" tagged 224. None is required on its own.
    for (int i = 0; i < 6; ++i)
        fields.append({.name = QStringLiteral("dnImageButton%1").arg(i + 1), .label = QStringLiteral("店内照片%1").arg(i + 1),
                       .input = Photo, .tag = kFirstInsideSlot + i, .section = 23});
    // Label-less row whose check needs at least one of the six inside slots filled; ownRow draws
    // nothing for it.
    fields.append({.name = "storePhoto", .input = Own, .prompt = "请添加至少一张店内照片", .section = 23,
                   .passes = [this] { return !storePhoto().isEmpty(); }});
    form.fields = fields;
    // The hall-type picker starts with no items; getCardType fills them from the server before
    // first showing it.
    form.pickers = {
        {.tag = kHallTypeTag, .field = "cardType", .title = "选择牌馆类型", .preselect = true},
        {.tag = 180, .field = "startTime", .title = "选择开始时间", .items = CoopFormLists::hours(), .preselect = true},
        {.tag = 181, .field = "endTime", .title = "选择结束时间", .items = CoopFormLists::hours(), .preselect = true},
        {.tag = 190, .field = "accountType", .title = "选择账户类型", .items = CoopFormLists::configList("AccountType"),
         .preselect = true},
    };
    // Picker indices and their shown texts are set separately, so changing a default here needs
    // the matching entry in texts changed too.
    form.kept = {{"cardType", "0"}, {"startTime", "7"}, {"endTime", "17"}, {"accountType", "0"}};
    form.texts = {{"startTime", "08:00"}, {"endTime", "18:00"}};
    form.agreement = Agreement{QStringLiteral("牌馆入驻服务协议"), QStringLiteral("fwxy/brand.jsp")};
    form.path = QStringLiteral("shop/brand/BrandSign.html");
    form.request = {
        {"name", text("name")},
        {"brandDesc", text("Introduction")},
        {"address", text("addr")},
        {"businessTime", [this] { return text("startTime")() + QLatin1Char('-') + text("endTime")(); }},
        {"brandTypeId",
         [this] {
             // The kept cardType is a picker index into m_cardTypesDict, whose order matches the
             // picker items built from it. Before the types are fetched the list is empty, so
             // index 0 fails the bound and an empty id is sent.
             bool ok = false;
             const int index = kept(QStringLiteral("cardType")).toInt(&ok);
             if (!ok || index < 0 || index >= m_cardTypesDict.size())
                 return QString();
             return recordText(m_cardTypesDict.at(index).toMap(), QStringLiteral("id"));
         }},
        // This request carries the longitude as "xpoint".
        {"xpoint", [this] { return m_longitude; }},
        {"ypoint", [this] { return m_latitude; }},
        {"mobile", text("phone")},
        {"landline", text("tel")},
        {"email", text("email")},
        {"frontDoor", path(kStorefrontSlot)},
        {"storePhoto", [this] { return storePhoto(); }},
        {"licence", path(kLicenceSlot)},
        {"cardPosi", path(kFrontSlot)},
        {"cardSide", path(kBackSlot)},
        {"legalPerson", text("personalName")},
        {"brandService", [this] { return brandService(); }},
    };
    form.success = QStringLiteral("牌馆入驻成功");
    setForm(std::move(form));
}

QWidget *Coop_BrandPavilionController::ownRow(const Field &entry, QWidget *section, int width)
{
    // Text view above, two buttons below: the view spans y 7 to 57, the buttons sit at y 62 in a
    // 100-high row.
    if (entry.name == QLatin1String("position")) {
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("positionRow"));
        row->resize(width, 100);
        auto *label = new PlainLabel(entry.label, row);
        label->setGeometry(10, 0, 90, 44);
        label->setStyleSheet(QStringLiteral("color: #454545;"));
        FormStyle::setBodyText(label);
        auto *addrTV = new EMTextView(row);
        // callBackMapWebViewRetuanAddr finds this view by this object name to write the picked
        // address.
        addrTV->setObjectName(QStringLiteral("addrTV"));
        addrTV->setGeometry(100, 7, width - 110, 50);
        addrTV->setStyleSheet(QStringLiteral("background: white; border: none;"));
        FormStyle::setBodyText(addrTV);
        addrTV->setPlaceholder(kAddressHint);
        // Both buttons are 90 by 30; "地图选点" at x 100 under the text view, "定位" at x 200 beside it.
        const auto makeButton = [row](const QString &name, const QString &title, int x) {
            QPushButton *button = FormStyle::makeGreenButton(title, 4, row);
            button->setObjectName(name);
            button->setGeometry(x, 62, 90, 30);
            return button;
        };
        connect(makeButton(QStringLiteral("addrButton"), QStringLiteral("地图选点"), 100), &QPushButton::clicked, this,
                [this] { addrButtonClick(); });
        connect(makeButton(QStringLiteral("locateButton"), QStringLiteral("定位"), 200), &QPushButton::clicked, this,
                [this] { getLocationMethod(); });
        return row;
    }
    if (entry.name == QLatin1String("serviceView")) {
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("serviceRow"));
        row->resize(width, kCaptionHeight + kGridHeight);
        auto *label = new PlainLabel(entry.label, row);
        label->setGeometry(10, 0, 90, kCaptionHeight);
        label->setStyleSheet(QStringLiteral("color: #454545; font-size: 15px;"));
        // Kept so buildServiceGrid can place buttons here; until this row exists buildServiceGrid
        // returns without building anything.
        m_serviceView = new QWidget(row);
        m_serviceView->setObjectName(QStringLiteral("serviceView"));
        m_serviceView->setGeometry(0, kCaptionHeight, width, kGridHeight);
        return row;
    }
    // Any other Own field, such as storePhoto, gets no row from here.
    return nullptr;
}

void Coop_BrandPavilionController::formDidLoad()
{
    // This source stops after its first update or first failure, so only one position reaches
    // setPosition from it.
    m_locationManager = new LocationSource(this);
    connect(m_locationManager, &LocationSource::locationUpdated, this, [this](const QGeoPositionInfo &fix) {
        qDebug().noquote() << "amap:" << fix.coordinate().toString();
        m_locationManager->stopUpdatingLocation();
        setPosition(fix.coordinate().latitude(), fix.coordinate().longitude());
    });
    connect(m_locationManager, &LocationSource::locationFailed, this, [this](const LocationError &error) {
        // Silent: the map or the locate button can still give the position.
        qDebug().noquote() << "amaperror:" << error.description;
        m_locationManager->stopUpdatingLocation();
    });
    m_locationManager->startUpdatingLocation();
    // Cleared before each fetch so the grid is rebuilt only from the newest reply.
    m_cardServices.clear();
    getCardServices();
}

// Both sources are QPointer members, so a never-created or deleted one is skipped; stopping keeps
// late updates from writing the position after closing.
void Coop_BrandPavilionController::didClose()
{
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
    if (m_oneShot)
        m_oneShot->stopUpdatingLocation();
    Coop_ApplyForm::didClose();
}

void Coop_BrandPavilionController::setPosition(double latitude, double longitude)
{
    // Eight decimals, e.g. 31.2 becomes "31.20000000"; the map path stores its strings
    // unformatted.
    m_latitude = QString::number(latitude, 'f', 8);
    m_longitude = QString::number(longitude, 'f', 8);
}

void Coop_BrandPavilionController::getLocationMethod()
{
    // Created on the first tap and reused, so its connections are made once; each later tap only
    // asks for a new location.
    if (!m_oneShot) {
        m_oneShot = new LocationSource(this);
        connect(m_oneShot, &LocationSource::locationUpdated, this, [this](const QGeoPositionInfo &fix) {
            const QGeoCoordinate coordinate = fix.coordinate();
            // The position is stored only after reverse geocoding succeeds; on a geocoding error
            // this location is dropped and the earlier values stay.
            MapServices::shared()->reverseGeocoder()->reverseGeocode(
                coordinate, this, [this, coordinate](const QList<Placemark> &placemarks, const QString &error) {
                    if (!error.isEmpty()) {
                        qDebug().noquote() << Format::string(QStringLiteral("locError:{%d - %@};"), 0, error);
                        return;
                    }
                    // Where the member stands is theirs: the log gets how many places were found.
                    qDebug().noquote() << "reGeocode:" << placemarks.size() << "places";
                    setPosition(coordinate.latitude(), coordinate.longitude());
                });
        });
        connect(m_oneShot, &LocationSource::locationFailed, this, [](const LocationError &error) {
            qDebug().noquote() << Format::string(QStringLiteral("locError:{%d - %@};"), int(error.code), error.description);
        });
    }
    m_oneShot->requestLocation();
}

void Coop_BrandPavilionController::addrButtonClick()
{
    NavigationController *navigation = navigationController();
    // Without a navigation stack the map page cannot be shown, so the tap does nothing.
    if (!navigation)
        return;
    auto *map = new MapWebView;
    // This form receives the picked point through callBackMapWebViewRetuanAddr.
    map->setMapWebViewDelegate(this);
    navigation->pushViewController(map, true);
}

void Coop_BrandPavilionController::callBackMapWebViewRetuanAddr(const MapPointRecord &record)
{
    if (EMTextView *addrTV = textView(QStringLiteral("addrTV")))
        addrTV->setText(record.address);
    // As the page gave them.
    m_latitude = record.lat;
    m_longitude = record.lot;
}

// Example: slots 224 and 227 filled gives their two paths joined as "a,b"; with none filled the
// result is empty, which fails the storePhoto check.
QString Coop_BrandPavilionController::storePhoto() const
{
    QStringList paths;
    for (int slot = kFirstInsideSlot; slot < kFirstInsideSlot + 6; ++slot) {
        const QString path = slotPath(slot);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths.join(QLatin1Char(','));
}

// ---- hall types

void Coop_BrandPavilionController::openPicker(int tag)
{
    // The hall-type picker goes through getCardType so its items exist first; other tags have
    // fixed items.
    if (tag == kHallTypeTag)
        getCardType();
    else
        showPicker(tag);
}

void Coop_BrandPavilionController::getCardType()
{
    // After one successful reply the types are never fetched again.
    if (m_typesReceived) {
        showPicker(kHallTypeTag);
        return;
    }
    // A second tap while the request is out is ignored; the reply opens the picker once.
    if (m_fetchingTypes)
        return;
    m_fetchingTypes = true;
    ServerRequest request;
    request.path = QStringLiteral("shop/brand/getBrandType.html");
    request.channel = ServerRequest::Channel::Toast;
    AppServer::send(
        this, request,
        [this](const ServerReply &reply) {
            m_fetchingTypes = false;
            m_typesReceived = true;
            m_cardTypesDict = reply.dataList();
            setPickerItems(kHallTypeTag, CoopFormLists::texts(m_cardTypesDict, QStringLiteral("name")));
            // The reply can arrive after the form closed; the items are still stored but no picker
            // is shown.
            if (!isClosed())
                showPicker(kHallTypeTag);
        },
        [this] { m_fetchingTypes = false; });
}

// ---- services grid

int Coop_BrandPavilionController::serviceColumns(int width, int columnWidth)
{
    // An area narrower than one service still has one column.
    return qMax(1, width / qMax(1, columnWidth));
}

void Coop_BrandPavilionController::getCardServices()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/brand/findBrandService.ajax");
    request.channel = ServerRequest::Channel::Toast;
    AppServer::send(this, request, [this](const ServerReply &reply) {
        // A reply reaching a closed form is dropped and the grid is left as it was.
        if (isClosed())
            return;
        m_cardServices = reply.dataList();
        qDebug().noquote() << Format::string(QStringLiteral("====_cardTypes:%d services"), int(m_cardServices.size()));
        buildServiceGrid();
    });
}

void Coop_BrandPavilionController::buildServiceGrid()
{
    if (!m_serviceView)
        return;
    // Removes the previous buttons and name labels, so a rebuild does not stack a second grid on
    // the first.
    for (QWidget *old : m_serviceView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    const int count = int(m_cardServices.size());
    QFont nameFont = m_serviceView->font();
    nameFont.setPixelSize(12);
    // Each column as wide as the widest name needs, 2 in from each side and a pixel of the
    // text's fractional width, from 44 points up to
    // a quarter of the area: "自动麻将机" reads whole; only a longer name is elided.
    const QFontMetrics names(nameFont);
    // Example: a 320-wide area caps columns at 80; a widest name of 60 pixels gives 65, so
    // serviceColumns gives 4 columns.
    int columnWidth = kServiceWidth;
    for (const QVariant &service : std::as_const(m_cardServices))
        columnWidth = qMax(columnWidth, names.horizontalAdvance(recordText(service.toMap(), QStringLiteral("name"))) + 5);
    columnWidth = qMin(columnWidth, qMax(kServiceWidth, m_serviceView->width() / 4));
    const int columns = serviceColumns(m_serviceView->width(), columnWidth);
    for (int i = 0; i < count; ++i) {
        const QVariantMap record = m_cardServices.at(i).toMap();
        const int column = i % columns;
        const int row = i / columns;
        // Tags step by 10 so the name label can take tag + 1; serviceButton and
        // selectCardServiceButton turn a tag back into index (tag - 1000) / 10.
        const int tag = kServiceTagBase + 10 * i;
        auto *button = new QPushButton(m_serviceView);
        button->setObjectName(QStringLiteral("service%1").arg(i));
        ViewTag::set(button, tag);
        button->setGeometry(columnWidth * column, kServiceHeight * row, columnWidth, kServiceHeight);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // Without a chosen-state icon the service cannot be chosen.
        button->setCheckable(!recordText(record, QStringLiteral("checkImgUrl")).isEmpty());
        auto *icon = new PlainLabel(button);
        icon->setObjectName(QLatin1String(kIconName));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setScaledContents(true);
        // 40 x 39 at the top of the column, in its middle.
        icon->setGeometry((columnWidth - (kServiceWidth - 4)) / 2, 0, kServiceWidth - 4, kServiceHeight - 20);
        const QString imgUrl = recordText(record, QStringLiteral("imgUrl"));
        // An empty imgUrl loads an empty URL rather than a server path.
        RemoteImageCache::shared()->setImageWithURL(icon, imgUrl.isEmpty() ? QUrl() : AppServer::urlForPath(imgUrl), {});
        connect(button, &QPushButton::clicked, this, [this, button] { selectCardServiceButton(button); });

        // A name still wider than its column shows its start and end around "…", 2 in from
        // each side, so that neighbouring names never run into one another.
        auto *name = new ElidingLabel(recordText(record, QStringLiteral("name")), m_serviceView);
        name->setContentsMargins(2, 0, 2, 0);
        name->setObjectName(QStringLiteral("serviceName%1").arg(i));
        ViewTag::set(name, tag + 1);
        // The name sits 40 below the row top, under the icon, in a 20-high band within the row's
        // 59.
        name->setGeometry(columnWidth * column, kServiceHeight * row + 40, columnWidth, 20);
        name->setFont(nameFont);
        name->setAlignment(Qt::AlignCenter);
        FormStyle::setTextColor(name, Qt::black);
        button->show();
        name->show();
    }
    // More than two rows: the services block grows and every block below it moves down.
    const int rows = (count + columns - 1) / columns;
    const int extra = rows > 2 ? 60 * rows - 120 : 0;
    // m_grownBy holds the growth already applied, so a rebuild applies only the difference; going
    // from 3 rows back to 2 gives dy of -60 and shrinks the blocks again.
    if (extra != m_grownBy) {
        const int dy = extra - m_grownBy;
        m_grownBy = extra;
        m_serviceView->resize(m_serviceView->width(), m_serviceView->height() + dy);
        if (QWidget *row = m_serviceView->parentWidget())
            row->resize(row->width(), row->height() + dy);
        growSection(kServicesSection, dy);
    }
}

QPushButton *Coop_BrandPavilionController::serviceButton(int index) const
{
    // Null when the grid row does not exist or no push button carries that tag.
    return m_serviceView ? qobject_cast<QPushButton *>(ViewTag::viewWithTag(m_serviceView, kServiceTagBase + 10 * index))
                         : nullptr;
}

void Coop_BrandPavilionController::selectCardServiceButton(QPushButton *button)
{
    // The click has already flipped a choosable button.
    const int index = (ViewTag::tag(button) - kServiceTagBase) / 10;
    // Tags from outside the current service list, or a grid not yet drawn, are ignored.
    if (index < 0 || index >= m_cardServices.size() || !m_serviceView)
        return;
    const QVariantMap record = m_cardServices.at(index).toMap();
    const QString checkImgUrl = recordText(record, QStringLiteral("checkImgUrl"));
    if (checkImgUrl.isEmpty())
        return;
    const bool chosen = button->isChecked();
    // The name label is found by the button's tag + 1: green when chosen, black when not.
    if (auto *name = qobject_cast<QLabel *>(ViewTag::viewWithTag(m_serviceView, ViewTag::tag(button) + 1)))
        FormStyle::setTextColor(name, chosen ? AppConfig::colorWithHexString(QStringLiteral("#009e6f")) : QColor(Qt::black));
    if (auto *icon = button->findChild<QLabel *>(QLatin1String(kIconName))) {
        const QString url = chosen ? checkImgUrl : recordText(record, QStringLiteral("imgUrl"));
        RemoteImageCache::shared()->setImageWithURL(icon, url.isEmpty() ? QUrl() : AppServer::urlForPath(url), icon->pixmap());
    }
}

// Example: services with ids 3, 5, 8 where the first and last are checked give "3,8"; unchoosable
// services are never checked and so never sent.
QString Coop_BrandPavilionController::brandService() const
{
    QStringList ids;
    for (int i = 0; i < m_cardServices.size(); ++i) {
        const QPushButton *button = serviceButton(i);
        if (button && button->isChecked())
            ids.append(recordText(m_cardServices.at(i).toMap(), QStringLiteral("id")));
    }
    return ids.join(QLatin1Char(','));
}
