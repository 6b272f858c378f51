/*
 * Runs one shared bottom sheet of checkable rows. setShowContentViewByArray creates the
 * full-screen dimming view once, then rebuilds the panel for each new list and parks it below the
 * screen; showByAnimaDefault slides it up. Each row click edits m_selectItems, a list of ids with
 * a "," after each. A press on the dimming hands that text to the delegate and slides the panel
 * away. A drag that starts on the title band moves the panel down: releasing past half its height
 * closes it without an answer, otherwise it slides back. m_closing blocks touches, clicks and a
 * second hide until takeOffWindow clears it at the end of the closing slide.
 */
#include "home/Tool_LikeBrand.h"

#include "core/AppConfig.h"
#include "core/DimmingView.h"
#include "core/FormStyle.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PanelSlide.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {
// The height of the title and of each row; the panel is one title row, one row per item and one
// spare row, so 3 items give 45 * 3 + 90 = 225.
constexpr int kBrandRowHeight = 45;
// A drag moves the sheet only when it starts on the panel's title band.
constexpr int kDragBand = 45;
// Button i is named and tagged 100 + i, so buttons() and selectItemMethod can get back the index
// by subtracting this base.
constexpr int kButtonTagBase = 100;

// The ids of an answer text: its comma-separated entries.
QStringList entries(const QString &selectItems)
{
    // SkipEmptyParts drops the empty piece after the last comma: "3,1," gives ["3", "1"] and ""
    // gives an empty list.
    return selectItems.split(QLatin1Char(','), Qt::SkipEmptyParts);
}
} // namespace

Tool_LikeBrand *Tool_LikeBrand::shareInstance()
{
    return SharedInstance<Tool_LikeBrand>::holder().get();
}

Tool_LikeBrand::Tool_LikeBrand()
    : m_slide(new PanelSlide(this))
{
}

Tool_LikeBrand::~Tool_LikeBrand()
{
    // The dimming view has no parent widget, so the sheet deletes it itself; data() is null if the
    // view is already gone, and deleting null does nothing.
    delete m_view.data();
}

QWidget *Tool_LikeBrand::view() const
{
    return m_view;
}

QList<QPushButton *> Tool_LikeBrand::buttons() const
{
    QList<QPushButton *> found;
    if (!m_panel)
        return found;
    // Each index of the data source is looked up by its object name; a missing button is skipped,
    // so the list can be shorter than the data source.
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (auto *button = m_panel->findChild<QPushButton *>(QStringLiteral("likeBrand%1").arg(kButtonTagBase + i)))
            found.append(button);
    }
    return found;
}

QString Tool_LikeBrand::idAt(int index) const
{
    // An out-of-range index or a record without "id" gives "", and an empty id is never ticked or
    // collected.
    return m_dataSource.value(index).toMap().value(QStringLiteral("id")).toString();
}

Tool_LikeBrand *Tool_LikeBrand::setShowContentViewByArray(const QVariantList &items, const QString &selectStrs)
{
    // An empty list keeps the previous panel and selection as they were.
    if (items.isEmpty())
        return this;
    // A rebuild may arrive during a slide or a drag, so the running slide is stopped and the drag
    // and closing state are reset.
    m_slide->stop();
    m_closing = false;
    m_startMoving = false;
    m_startY = 0;
    // The dimming view is made once and reused; its three touch hooks feed the handlers below.
    if (!m_view) {
        m_view = new DimmingView(QColor::fromRgbF(0, 0, 0, 0.35));
        m_view->setObjectName(QStringLiteral("Tool_LikeBrand"));
        m_view->setTouchesBegan([this](QMouseEvent *event) { touchesBegan(event); });
        m_view->setTouchesMoved([this](QMouseEvent *event) { touchesMoved(event); });
        m_view->setTouchesEnded([this](QMouseEvent *event) { touchesEnded(event); });
    }
    // The old panel may hold the button just tapped: it goes once that tap is over.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    // The geometry is reset before createTableViewUI, which reads the view's width and height to
    // size the panel.
    m_view->setGeometry(DimmingView::screenBounds());
    m_dataSource = items;
    m_selectItems = selectStrs;
    createTableViewUI();
    return this;
}

void Tool_LikeBrand::createTableViewUI()
{
    const int n = int(m_dataSource.size());
    const int width = m_view->width();
    const int height = m_view->height();
    const int panelHeight = kBrandRowHeight * n + 2 * kBrandRowHeight;
    m_panel = new QWidget(m_view);
    m_panel->setObjectName(QStringLiteral("Tool_LikeBrandPanel"));
    FormStyle::setBackground(m_panel, Qt::white);
    // y = view height puts the panel just below the bottom edge, out of sight until
    // showByAnimaDefault slides it up.
    m_panel->setGeometry(0, height, width, panelHeight);

    auto *title = new PlainLabel(QStringLiteral("喜好牌类"), m_panel);
    title->setObjectName(QStringLiteral("Tool_LikeBrandTitle"));
    title->setGeometry(0, 0, width, kBrandRowHeight);
    QFont font = title->font();
    font.setPixelSize(16);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);

    const QPixmap tick = ImageLibrary::named(QStringLiteral("gx"));
    const QStringList chosen = entries(m_selectItems);
    for (int i = 0; i < n; ++i) {
        const QVariantMap item = m_dataSource.at(i).toMap();
        auto *button = new QPushButton(item.value(QStringLiteral("name")).toString(), m_panel);
        button->setObjectName(QStringLiteral("likeBrand%1").arg(kButtonTagBase + i));
        // selectItemMethod reads this tag back to find the row's record.
        button->setProperty("tag", kButtonTagBase + i);
        // Rows start under the 45-pixel title: row 0 at y 45, row 2 at y 135.
        button->setGeometry(0, kBrandRowHeight + kBrandRowHeight * i, width, kBrandRowHeight);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { color: #454545; text-align: left; padding-left: 15px;"
                                             " background: white; border: 0.5px solid #ececec; }"));
        // The tick of the selected state, 15 points from the right edge.
        auto *check = new PlainLabel(button);
        check->setObjectName(QStringLiteral("likeBrandTick"));
        // Clicks on the tick pass through to the button underneath.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setPixmap(tick);
        check->setGeometry(width - tick.width() - 15, (kBrandRowHeight - tick.height()) / 2, tick.width(), tick.height());
        // setChecked emits toggled only when the state changes, so the line after setChecked also
        // sets the tick's visibility for rows that start unticked.
        connect(button, &QPushButton::toggled, check, &QLabel::setVisible);
        const QString id = item.value(QStringLiteral("id")).toString();
        // Only a non-empty id found whole in the given selection starts ticked.
        button->setChecked(!id.isEmpty() && chosen.contains(id));
        check->setVisible(button->isChecked());
        connect(button, &QPushButton::clicked, this, [this, button] { selectItemMethod(button); });
    }
    m_panel->show();
}

void Tool_LikeBrand::selectItemMethod(QPushButton *button)
{
    // The button has flipped its own state.
    if (m_closing)
        return;
    // Tag minus base is the row index: tag 102 reads record 2.
    const QString id = idAt(button->property("tag").toInt() - kButtonTagBase);
    if (id.isEmpty())
        return;
    if (button->isChecked()) {
        // Ticking appends, which keeps the ticking order: "3,1," plus "5" gives "3,1,5,".
        m_selectItems += id + QLatin1Char(',');
        return;
    }
    // Whole entries only: unticking "1" leaves "11" alone.
    QStringList kept;
    for (const QString &entry : entries(m_selectItems)) {
        if (entry != id)
            kept.append(entry);
    }
    // The rest is rejoined with a trailing ",": unticking "1" from "3,1,5," gives "3,5,", and
    // unticking the only id gives "".
    m_selectItems = kept.isEmpty() ? QString() : kept.join(QLatin1Char(',')) + QLatin1Char(',');
}

int Tool_LikeBrand::slideMs(int perItem) const
{
    // The slide time grows with the list: 4 rows give 200 * 4 + 200 = 1000 ms, or 600 ms at 100
    // per row.
    return perItem * int(m_dataSource.size()) + 200;
}

void Tool_LikeBrand::showByAnimaDefault()
{
    // If the view cannot be put on the key window, no state changes and nothing slides.
    if (!m_view || !m_panel || !m_view->showOnKeyWindow())
        return;
    m_isShown = true;
    m_closing = false;
    // Each show starts from below the screen, wherever a drag left the panel.
    m_panel->move(0, m_view->height());
    m_slide->slide(m_panel, m_view->height() - m_panel->height(), slideMs(200));
}

void Tool_LikeBrand::hideByAnimaDefault()
{
    if (!m_view || !m_panel || m_closing)
        return;
    // The raw delegate pointer is used only while its QObject is still alive.
    const QPointer<QObject> lifetime = m_delegateLifetime;
    ToolLikeBrandDelegate *delegate = m_delegate;
    if (lifetime && delegate)
        delegate->callBackToolLikeBrandSelectItems(m_selectItems);
    // The delegate's callback may rebuild or destroy the sheet's widgets; the QPointers are
    // checked again before the closing slide uses them.
    if (!m_view || !m_panel)
        return;
    // Set only after the answer, so the callback runs while the sheet still takes input; from here
    // on touches, clicks and another hide are ignored.
    m_closing = true;
    m_startMoving = false;
    m_startY = 0;
    m_slide->slide(m_panel, m_view->height(), slideMs(200), [this] { takeOffWindow(); });
}

void Tool_LikeBrand::closeUnanswered()
{
    // Closes without calling the delegate, at 100 ms per row instead of 200.
    m_closing = true;
    m_slide->slide(m_panel, m_view->height(), slideMs(100), [this] { takeOffWindow(); });
}

void Tool_LikeBrand::takeOffWindow()
{
    // Runs when the closing slide ends and frees the sheet for its next show or hide.
    m_closing = false;
    m_isShown = false;
    if (m_view)
        m_view->hide();
}

void Tool_LikeBrand::touchesBegan(QMouseEvent *event)
{
    if (m_closing || !m_panel)
        return;
    const QPoint point = event->position().toPoint();
    // A press outside the panel falls on the dimming: it answers and closes.
    if (!m_panel->geometry().contains(point)) {
        hideByAnimaDefault();
        return;
    }
    // The press point is kept in panel coordinates, so the title band test uses the same
    // coordinates.
    m_startY = m_panel->mapFrom(m_view, point).y();
}

void Tool_LikeBrand::touchesMoved(QMouseEvent *event)
{
    if (m_closing || !m_panel)
        return;
    const int y = m_panel->mapFrom(m_view, event->position().toPoint()).y();
    if (!m_startMoving) {
        // A drag only starts inside the top 45 pixels of the panel; moves that start lower are
        // ignored, while a drag that has begun keeps going wherever the finger goes.
        if (y >= kDragBand)
            return;
        // Stops a show or snap-back slide that would otherwise fight the finger.
        m_slide->stop();
        m_startMoving = true;
    }
    // Downward only: the panel's bottom stays below the screen's bottom edge.
    const int top = m_panel->y() + y - m_startY;
    if (top + m_panel->height() > m_view->height())
        m_panel->move(0, top);
}

void Tool_LikeBrand::touchesEnded(QMouseEvent *)
{
    // A release that never started a drag changes nothing.
    if (m_closing || !m_panel || !m_startMoving)
        return;
    m_startMoving = false;
    m_startY = 0;
    const int height = m_view->height();
    // With a view 800 high and a panel 225 high the limit is int(800 - 112.5) = 687: a panel at
    // 690 closes unanswered, one at 650 slides back to 575.
    if (m_panel->y() >= int(height - m_panel->height() / 2.0)) {
        closeUnanswered();
        return;
    }
    m_slide->slide(m_panel, height - m_panel->height(), slideMs(100));
}
