/*
 * Runs the shared list picker. setContentViewData resets its state, builds one dimming layer the
 * first time and rebuilds the panel on every call; createTableViewUI lays out the title, the list
 * and the optional footer buttons. Per-row marks live as "1"/"0" texts in m_dataSourceBZ, and
 * m_checks holds each row's check image at the same index; the answer string is built from the
 * marks when the picker closes. The dimming layer's touches close the picker when they land
 * outside the panel, and let a sheet be dragged down from its top band. setContentViewData must
 * come before showByAnimaDefault, which returns early without a view or panel.
 */
#include "core/ShowCustomView.h"

#include "core/AppConfig.h"
#include "core/DimmingView.h"
#include "core/FormStyle.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/ui/PanelSlide.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kRowHeight = 45;
// At most six rows are given height on the panel; a longer list scrolls inside the table.
constexpr int kVisibleRows = 6;
constexpr int kTitleHeight = 50;
// Leaves room for the 50-high title and the 2-high line under it.
constexpr int kListTop = 52;
constexpr int kLineWidth = 2;
constexpr int kButtonHeight = 45;
constexpr int kDialogMargin = 20;
// The dialog is centred in the area below this top band, not in the whole window.
constexpr int kBarsHeight = 64;
constexpr int kCornerRadius = 4;
constexpr int kTextInset = 15;
// A drag moves the sheet only when it starts on the panel's top band.
constexpr int kDragBand = 45;

// Keeps the widget's own font family and changes only its pixel size.
QFont systemFont(const QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    return font;
}

// Draws a solid coloured strip used as a separator; `parent` owns it.
QWidget *line(QWidget *parent, const QRect &frame, const char *colour)
{
    auto *view = new QWidget(parent);
    view->setGeometry(frame);
    // Inside the list the inherited role would be the list's own white.
    view->setBackgroundRole(QPalette::Window);
    FormStyle::setBackground(view, AppConfig::colorWithHexString(QLatin1String(colour)));
    return view;
}

QPushButton *footerButton(QWidget *parent, const QString &title, const QRect &frame)
{
    auto *button = new QPushButton(title, parent);
    button->setGeometry(frame);
    button->setFlat(true);
    button->setFont(systemFont(button, 17));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: black; }"));
    return button;
}

// One row: the item's text, the check image at the right, a hairline at the bottom. The
// table takes every touch on it for its own click handling.
class PickerRow : public QWidget {
public:
    explicit PickerRow(const QString &text)
        : m_text(new PlainLabel(text, this))
        , m_check(new PlainLabel(this))
        , m_separator(line(this, QRect(), "#dcdcdc"))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_text->setObjectName(QStringLiteral("ShowCustomViewRowText"));
        m_text->setFont(systemFont(m_text, 16));
        m_text->setStyleSheet(QStringLiteral("color: black;"));
        m_check->setObjectName(QStringLiteral("ShowCustomViewCheck"));
        const QPixmap image = ImageLibrary::named(QStringLiteral("xuanzhong"));
        m_check->setPixmap(image);
        m_check->resize(image.size());
    }

    QLabel *check() const { return m_check; }

protected:
    // On each resize the check image is right-aligned kTextInset from the edge and centred
    // vertically, and the text runs from kTextInset to kTextInset short of the image. Example:
    // width 375 and a 20-wide image put the check at x 340 and make the text 310 wide. The
    // separator takes the last pixel row.
    void resizeEvent(QResizeEvent *) override
    {
        const QSize image = m_check->size();
        m_check->move(width() - kTextInset - image.width(), (height() - image.height()) / 2);
        m_text->setGeometry(kTextInset, 0, qMax(0, m_check->x() - 2 * kTextInset), height());
        m_separator->setGeometry(0, height() - 1, width(), 1);
    }

private:
    QLabel *m_text;
    QLabel *m_check;
    QWidget *m_separator;
};
} // namespace

ShowCustomView *ShowCustomView::shareInstance()
{
    return SharedInstance<ShowCustomView>::holder().get();
}

ShowCustomView::ShowCustomView()
    : m_slide(new PanelSlide(this))
{
}

// The dimming layer is deleted explicitly. data() is null when it is already gone, which makes
// this a no-op.
ShowCustomView::~ShowCustomView()
{
    delete m_view.data();
}

QWidget *ShowCustomView::view() const
{
    return m_view;
}

bool ShowCustomView::isRowChecked(int row) const
{
    // value() gives null for a row out of range or a label already destroyed, so both read as
    // unchecked.
    const QLabel *check = m_checks.value(row);
    return check && !check->isHidden();
}

void ShowCustomView::setContentViewData(const QVariantList &data, const QString &selectItems, const QString &title,
                                        int ShowEnum, int SelectEnum)
{
    // An empty list keeps the previous content, state and delegate.
    if (data.isEmpty())
        return;
    // Stops any slide and clears the closing and drag state, so a picker refilled during an
    // animation starts fresh.
    m_slide->stop();
    m_closing = false;
    m_startMoving = false;
    m_startY = 0;
    // The layer is made once and reused by every later fill; its touch callbacks all route to this
    // object.
    if (!m_view) {
        m_view = new DimmingView(QColor::fromRgbF(0, 0, 0, 0.35));
        m_view->setObjectName(QStringLiteral("ShowCustomView"));
        m_view->setTouchesBegan([this](QMouseEvent *event) { touchesBegan(event); });
        m_view->setTouchesMoved([this](QMouseEvent *event) { touchesMoved(event); });
        m_view->setTouchesEnded([this](QMouseEvent *event) { touchesEnded(event); });
    }
    // The old panel may be the one whose row was just tapped: it goes once that tap is over.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_checks.clear();
    // The layer is sized to the current screen bounds on each fill.
    m_view->setGeometry(DimmingView::screenBounds());

    m_dataSource = data;
    m_dataSourceBZ.clear();
    m_selectItems.clear();
    // Commas around every index, so that "1" is not found inside "10".
    QString wrapped = QLatin1Char(',') + selectItems;
    if (!wrapped.endsWith(QLatin1Char(',')))
        wrapped += QLatin1Char(',');
    // Indices beyond the list are never tested, so they are ignored.
    for (int i = 0; i < rowCount(); ++i) {
        const bool marked = wrapped.contains(QStringLiteral(",%1,").arg(i));
        m_dataSourceBZ.append(marked ? QStringLiteral("1") : QStringLiteral("0"));
    }

    m_viewTitle = title;
    // Any value other than 1 is stored as 0.
    m_ShowEnum = ShowEnum == 1 ? 1 : 0;
    m_selectEnum = SelectEnum == 1 ? 1 : 0;
    createTableViewUI();
}

void ShowCustomView::createTableViewUI()
{
    const int n = rowCount();
    const int width = m_view->width();
    const int height = m_view->height();
    // Example: 10 items give 270 of list height. With multiple choice the panel is 270 + 52 + 2 +
    // 45 = 369; a single-choice list of 2 items gives 90 + 52 = 142.
    const int listHeight = kRowHeight * qMin(n, kVisibleRows);
    const int panelHeight = listHeight + kListTop + (m_selectEnum == 1 ? kLineWidth + kButtonHeight : 0);

    m_panel = new QWidget(m_view);
    m_panel->setObjectName(QStringLiteral("ShowCustomViewPanel"));
    FormStyle::setBackground(m_panel, Qt::white);
    // A sheet rests on the bottom edge: a height of 667 and a panel of 369 give a top of 298. A
    // dialog of 142 gets (667 − 64 − 142) / 2 + 64 = 294.
    if (isSheet()) {
        m_restingTop = height - panelHeight;
        m_panel->setGeometry(0, m_restingTop, width, panelHeight);
    } else {
        m_restingTop = (height - kBarsHeight - panelHeight) / 2 + kBarsHeight;
        m_panel->setGeometry(kDialogMargin, m_restingTop, width - 2 * kDialogMargin, panelHeight);
        DimmingView::roundCorners(m_panel, kCornerRadius);
    }
    const int panelWidth = m_panel->width();

    auto *title = new PlainLabel(m_viewTitle, m_panel);
    title->setObjectName(QStringLiteral("ShowCustomViewTitle"));
    title->setGeometry(0, 0, panelWidth, kTitleHeight);
    title->setFont(systemFont(title, 18));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background: #f5f5f5; color: black;"));
    line(m_panel, QRect(0, kTitleHeight - 1, panelWidth, kLineWidth), "#009e6f");

    // One column with one row per item; taps reach didSelectRow through cellClicked.
    m_tableView = new QTableWidget(n, 1, m_panel);
    m_tableView->setObjectName(QStringLiteral("ShowCustomViewTable"));
    m_tableView->setGeometry(0, kListTop, panelWidth, listHeight);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    TouchScrolling::makePlainList(m_tableView, kRowHeight);
    TouchScrolling::enable(m_tableView);
    for (int row = 0; row < n; ++row)
        m_tableView->setCellWidget(row, 0, createRow(row));
    connect(m_tableView, &QTableWidget::cellClicked, this, [this](int row) { didSelectRow(row); });

    if (m_selectEnum == 1) {
        const int bottom = kListTop + listHeight;
        // On an odd width the confirm button gets the extra pixel; a 1-px divider marks the split.
        const int half = panelWidth / 2;
        line(m_panel, QRect(0, bottom, panelWidth, kLineWidth), "#009e6f");
        QPushButton *cancel = footerButton(m_panel, QStringLiteral("取消"),
                                           QRect(0, bottom + kLineWidth, half, kButtonHeight));
        cancel->setObjectName(QStringLiteral("ShowCustomViewCancel"));
        QPushButton *confirm = footerButton(m_panel, QStringLiteral("确定"),
                                            QRect(half, bottom + kLineWidth, panelWidth - half, kButtonHeight));
        confirm->setObjectName(QStringLiteral("ShowCustomViewConfirm"));
        line(m_panel, QRect(half, bottom + kLineWidth, 1, kButtonHeight), "#dcdcdc");
        // Ignored while a sheet slides away.
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (!m_closing)
                hideByAnimaDefault();
        });
        connect(confirm, &QPushButton::clicked, this, [this] {
            if (!m_closing)
                hideByAnimaDefaultByCallBack();
        });
    }
    m_panel->show();
}

QWidget *ShowCustomView::createRow(int row)
{
    auto *cell = new PickerRow(m_dataSource.at(row).toString());
    cell->check()->setVisible(m_dataSourceBZ.at(row) == QLatin1String("1"));
    // Rows are built in order, so an index in m_checks equals its row.
    m_checks.append(cell->check());
    return cell;
}

void ShowCustomView::didSelectRow(int row)
{
    // Taps during closing and out-of-range rows are dropped.
    if (m_closing || row < 0 || row >= rowCount())
        return;
    // With single choice the tapped index is the whole answer, and the picker closes and answers
    // at once.
    if (m_selectEnum != 1) {
        m_selectItems = QString::number(row);
        hideByAnimaDefaultByCallBack();
        return;
    }
    // With multiple choice a tap only toggles the mark and its image; nothing is answered until
    // "确定".
    const bool marked = m_dataSourceBZ.at(row) == QLatin1String("1");
    m_dataSourceBZ[row] = marked ? QStringLiteral("0") : QStringLiteral("1");
    if (QLabel *check = m_checks.value(row))
        check->setVisible(!marked);
}

void ShowCustomView::showByAnimaDefault()
{
    // Nothing happens when there is no layer or showOnKeyWindow reports failure.
    if (!m_view || !m_view->showOnKeyWindow())
        return;
    m_isShown = true;
    m_closing = false;
    m_slide->stop();
    if (!m_panel)
        return;
    if (isSheet()) {
        // A sheet starts just below the bottom and slides up over 200·n + 200 ms, so 3 rows take
        // 800 ms. A dialog is placed with no animation.
        m_panel->move(m_panel->x(), m_view->height());
        slidePanel(m_restingTop, 200 * rowCount() + 200);
    } else {
        m_panel->move(m_panel->x(), m_restingTop);
    }
}

void ShowCustomView::hideByAnimaDefault()
{
    m_startMoving = false;
    m_startY = 0;
    // A sheet slides down over 100·n + 200 ms with m_closing set, so a second call during the
    // slide returns. Only the non-sheet path clears the title and modes.
    if (isSheet() && m_panel && m_view) {
        if (m_closing)
            return;
        m_closing = true;
        slidePanel(m_view->height(), 100 * rowCount() + 200, [this] {
            m_closing = false;
            m_isShown = false;
            takeOffWindow();
        });
        return;
    }
    m_slide->stop();
    m_isShown = false;
    m_viewTitle = QString();
    m_ShowEnum = 0;
    m_selectEnum = 0;
    takeOffWindow();
}

void ShowCustomView::hideByAnimaDefaultByCallBack()
{
    // The answer is rebuilt from the marks in ascending order: marks "0","1","0","1" give "1,3",
    // and no marks give "".
    if (m_selectEnum == 1) {
        QStringList marked;
        for (int row = 0; row < m_dataSourceBZ.size(); ++row) {
            if (m_dataSourceBZ.at(row) == QLatin1String("1"))
                marked.append(QString::number(row));
        }
        m_selectItems = marked.join(QLatin1Char(','));
    }
    // Copies are taken before closing, so a callback that refills the picker cannot change the
    // answer it is reading.
    const QString answer = m_selectItems;
    const QPointer<QObject> lifetime = m_delegateLifetime;
    ShowCustomViewDelegate *delegate = m_delegate;
    // Closed before the answer goes out, so a screen may open the picker again from its callback.
    hideByAnimaDefault();
    // lifetime becomes null once the delegate's object is destroyed, so a deleted screen is never
    // called.
    if (lifetime && delegate)
        delegate->callBackShowCustomViewSelectItems(answer);
}

void ShowCustomView::takeOffWindow()
{
    // The layer is hidden, not deleted; the next fill reuses it.
    if (m_view)
        m_view->hide();
}

void ShowCustomView::touchesBegan(QMouseEvent *event)
{
    if (m_closing || !m_panel)
        return;
    const QPoint point = event->position().toPoint();
    // A touch on the dimmed area closes without an answer.
    if (!m_panel->geometry().contains(point)) {
        hideByAnimaDefault();
        return;
    }
    if (isSheet())
        m_startY = m_panel->mapFrom(m_view, point).y();
}

void ShowCustomView::touchesMoved(QMouseEvent *event)
{
    if (!isSheet() || m_closing || !m_panel)
        return;
    // Measured in panel coordinates, so moving the panel by y − m_startY keeps the touched point
    // under the finger. Example: start 20 and now 50 move the panel down 30, after which the point
    // reads 20 again.
    const int y = m_panel->mapFrom(m_view, event->position().toPoint()).y();
    if (!m_startMoving) {
        // A drag starts only within the top 45 px of the panel; once started, it follows the
        // finger anywhere.
        if (y >= kDragBand)
            return;
        m_slide->stop();
        m_startMoving = true;
    }
    // Pulled down, never above where it rests.
    m_panel->move(m_panel->x(), qMax(m_restingTop, m_panel->y() + y - m_startY));
}

void ShowCustomView::touchesEnded(QMouseEvent *)
{
    if (!isSheet() || m_closing || !m_panel)
        return;
    m_startMoving = false;
    m_startY = 0;
    // The sheet closes when at least half of it is below the bottom edge. Example: height 667 and
    // panel 369 give a threshold of 482; otherwise it slides back up.
    if (m_panel->y() >= int(m_view->height() - m_panel->height() / 2.0)) {
        hideByAnimaDefault();
        return;
    }
    slidePanel(m_restingTop, 100 * rowCount() + 200);
}

void ShowCustomView::slidePanel(int top, int ms, std::function<void()> done)
{
    m_slide->slide(m_panel, top, ms, std::move(done));
}
