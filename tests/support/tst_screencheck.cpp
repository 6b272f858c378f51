/*
 * Runs ScreenCheck::screenshot over small hand-built screens and checks the faults it returns.
 * faults_data gives each case a background colour, a Build function that fills the screen, and a
 * part of the single fault expected, or an empty string when the screen must pass. faults builds a
 * 200 by 160 screen with that background and a vertical layout, lets the Build add widgets either
 * through the layout or at fixed geometries, shows it and compares. contrast checks the colour
 * ratio ScreenCheck computes directly.
 */
#include "platform/ui/ControlButton.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/TouchScrolling.h"
#include "tests/support/ScreenCheck.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {
using Build = std::function<void(QWidget *screen)>;

// Adds a label owned by `screen` to its layout, so the screen's layout must already be set, as
// faults() does before calling the Build; the label is returned so a row can hide it.
QLabel *label(QWidget *screen, const QString &text, const QString &style)
{
    auto *made = new QLabel(text, screen);
    made->setStyleSheet(style);
    screen->layout()->addWidget(made);
    return made;
}

// A transparent background lets the screen's own colour show behind the text, so white text is
// measured against that colour, white in most rows.
const QString kWhiteText = QStringLiteral("color: white; background: transparent;");
const QString kDarkText = QStringLiteral("color: #333333; background: transparent;");
} // namespace

// The check every tour makes of its screens, on small screens with one fault each: texts a
// member could not read, controls a tap does not reach, texts cut short.
class TestScreenCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contrast()
    {
        // The expected values match the WCAG contrast ratio (L1 + 0.05) / (L2 + 0.05): black on
        // white is 1.05 / 0.05 = 21, a colour on itself is 1.
        QCOMPARE(ScreenCheck::contrast(Qt::black, Qt::white), 21.0);
        QCOMPARE(ScreenCheck::contrast(Qt::white, Qt::white), 1.0);
        // #333333 has a relative luminance near 0.033, so on white it gives about 1.05 / 0.083,
        // roughly 12.6.
        QVERIFY(ScreenCheck::contrast(QColor(0x33, 0x33, 0x33), Qt::white) > 12);
    }

    // The data tag also names the picture faults() writes; the fault column is matched as a
    // substring, so a row gives only the part of the message that marks its fault.
    void faults_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("fault"); // a part of the one fault expected; empty when it reads

        // The call screen as it first landed: white labels and titles on its white ground.
        QTest::newRow("white on white") << QStringLiteral("white") << Build([](QWidget *screen) {
            // The dark label keeps the screen from being one flat colour, a fault of its own, so
            // the white label is the only fault left.
            label(screen, QStringLiteral("来电"), kDarkText);
            label(screen, QStringLiteral("牌友小王"), kWhiteText);
        }) << QStringLiteral("#ffffffff on #ffffff, contrast 1.00 : 1");
        QTest::newRow("white button title on white") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("来电"), kDarkText);
            auto *button = new ControlButton(screen);
            button->setTitle(QStringLiteral("免提"));
            screen->layout()->addWidget(button);
        }) << QStringLiteral("ControlButton \"免提\" is #ffffffff on #ffffff");
        QTest::newRow("white rich text on white") << QStringLiteral("white") << Build([](QWidget *screen) {
            // Only the <font> span is white and the rest of the rich text is dark, so the check
            // has to look inside the text, not only at the label's colour.
            label(screen, QStringLiteral("<b>通话</b><font color=\"#ffffff\">01:15</font>"), kDarkText);
        }) << QStringLiteral("contrast 1.00 : 1");
        QTest::newRow("emoji in the title colour") << QStringLiteral("#d3d3d3") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("表情"), kDarkText);
            auto *button = new ControlButton(screen);
            // Without a colour font the face is expected to be reported as #ffffffff, the title
            // colour, on the #d3d3d3 ground.
            const char32_t face = U'\U0001F60A';
            button->setTitle(QString::fromUcs4(&face, 1));
            screen->layout()->addWidget(button);
        }) << QStringLiteral("is #ffffffff on #d3d3d3");
        QTest::newRow("light grey on white") << QStringLiteral("white") << Build([](QWidget *screen) {
            // #bbbbbb has a relative luminance near 0.497, so the ratio is 1.05 / 0.547, about
            // 1.92, the number the message must show.
            label(screen, QStringLiteral("正在呼叫"), QStringLiteral("color: #bbbbbb;"));
        }) << QStringLiteral("contrast 1.92 : 1");
        QTest::newRow("raw key") << QStringLiteral("white") << Build([](QWidget *screen) {
            // A dotted identifier as a label's text is reported as a translation key; the
            // "translated text" row shows that 保存 passes.
            label(screen, QStringLiteral("setting.open"), kDarkText);
        }) << QStringLiteral("QLabel \"setting.open\" is a translation key");
        QTest::newRow("raw key on a button") << QStringLiteral("white") << Build([](QWidget *screen) {
            // A word without a dot counts too: "save" on a button is reported.
            auto *button = new QPushButton(QStringLiteral("save"), screen);
            screen->layout()->addWidget(button);
        }) << QStringLiteral("\"save\" is a translation key");
        // The Build adds nothing, so the picture holds only the screen's background, and that
        // alone is the fault.
        QTest::newRow("one flat colour") << QStringLiteral("#f0f0f0") << Build([](QWidget *) {
        }) << QStringLiteral("one flat colour #f0f0f0");

        // Reach: a control a member sees but cannot tap, and a text cut short.
        // The chat bar as it was: its text view, made wider than the bar, covers the face button.
        QTest::newRow("button under a wider text view") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("聊天"), kDarkText);
            auto *face = new QPushButton(QStringLiteral("☺"), screen);
            // The button's middle is (167, 137); the text view spans x 40 to 339 and y 115 to 158,
            // so it covers that point, while its transparent background leaves the button drawn
            // beneath it. The hit is named as the viewport inside the text view.
            face->setGeometry(150, 120, 36, 36);
            auto *input = new QTextEdit(screen);
            input->setObjectName(QStringLiteral("inputTextView"));
            input->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: 1px solid #cccccc; }"));
            input->setGeometry(40, 115, 300, 44);
        }) << QStringLiteral("a tap on QPushButton \"☺\" lands on QWidget qt_scrollarea_viewport in QTextEdit inputTextView");
        // The more panel laid out for a wider screen: its last button's middle lies off the screen.
        QTest::newRow("button past the edge") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("更多"), kDarkText);
            auto *video = new QPushButton(QStringLiteral("视频"), screen);
            // Middle as (left + right) / 2 with right = left + width - 1: (180 + 239) / 2 = 209
            // and (60 + 119) / 2 = 89; x 209 lies past the 200-wide screen.
            video->setGeometry(180, 60, 60, 60);
        }) << QStringLiteral("the middle of QPushButton \"视频\" lies at (209, 89), outside the screen");
        QTest::newRow("field without height") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("选择玩法"), kDarkText);
            auto *search = new QLineEdit(screen);
            search->setObjectName(QStringLiteral("search"));
            // Zero height leaves no point to tap, and that is reported as having no size rather
            // than as a missed tap.
            search->setGeometry(0, 0, 200, 0);
        }) << QStringLiteral("QLineEdit search has no size");
        QTest::newRow("list row under a bar") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *list = new QListWidget(screen);
            list->setObjectName(QStringLiteral("conversations"));
            list->addItems({QStringLiteral("牌友小王"), QStringLiteral("牌友小李")});
            list->setGeometry(0, 0, 200, 160);
            auto *bar = new QLabel(QStringLiteral("连接中"), screen);
            bar->setStyleSheet(QStringLiteral("color: white; background: #333333;"));
            // The bar, made after the list, sits above it, and its 40 pixels cover the list's top,
            // where row 0 is drawn; the message names the row, not only the list.
            bar->setGeometry(0, 0, 200, 40);
        }) << QStringLiteral("a tap on row 0 of QListWidget conversations lands on QLabel \"连接中\"");
        QTest::newRow("text wider than its label") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *digest = new PlainLabel(QStringLiteral("今晚八点老地方见，不见不散，记得带上牌"), screen);
            digest->setStyleSheet(kDarkText);
            // A 120-pixel label cannot hold this text, and it is expected to be reported as cut;
            // the ElidingLabel in "name elided to fit" passes.
            digest->setGeometry(10, 10, 120, 20);
        }) << QStringLiteral("is cut: its text takes");
        // The location bubble's second line as it was: half its height.
        QTest::newRow("text taller than its label") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *line = new PlainLabel(QStringLiteral("合肥市"), screen);
            line->setStyleSheet(kDarkText + QStringLiteral("font-size: 15px;"));
            // An 8-pixel height cannot hold a 15px font, so the text is cut from below.
            line->setGeometry(10, 10, 120, 8);
        }) << QStringLiteral("is cut: its text takes");
        QTest::newRow("button title wider than the button") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("服务"), kDarkText);
            auto *service = new ControlButton(screen);
            service->setTitle(QStringLiteral("免费停车场"));
            service->setTitleColor(QColor(0x33, 0x33, 0x33));
            // A 30 by 30 button cannot hold five characters; the dark title colour keeps contrast
            // out of it, so the cut is the only fault.
            service->setGeometry(10, 100, 30, 30);
        }) << QStringLiteral("ControlButton \"免费停车场\" is cut");
        QTest::newRow("button title within its padding") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("地点"), kDarkText);
            auto *pick = new QPushButton(QStringLiteral("选择牌馆"), screen);
            pick->setStyleSheet(QStringLiteral("QPushButton { background: #009e6f; color: white; border: none;"
                                               " padding: 0 10px; font-size: 14px; }"));
            // The 70-pixel button leaves 50 pixels inside its 10px padding on each side, less than
            // four 14px characters need, so the title counts as cut though the button is wider
            // than the text alone.
            pick->setGeometry(10, 100, 70, 30);
        }) << QStringLiteral("QPushButton \"选择牌馆\" is cut");
        QTest::newRow("text a parent cuts") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("位置"), kDarkText);
            auto *bubble = new QWidget(screen);
            bubble->setGeometry(10, 100, 180, 30);
            auto *address = new PlainLabel(QStringLiteral("蜀山区长江西路"), bubble);
            address->setStyleSheet(kDarkText);
            // At y 15 with height 30 inside a 30-high parent, only the label's top 15 pixels show:
            // the parent's clip counts, not only the label's own size.
            address->setGeometry(0, 15, 180, 30);
        }) << QStringLiteral("\"蜀山区长江西路\" is cut");
        // A form fixed wider than the phone, in an area that scrolls only up and down: what
        // stands past its right edge is cut, not scrolled away.
        QTest::newRow("text past an edge that does not scroll") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("表单"), kDarkText);
            auto *scroll = new QScrollArea(screen);
            scroll->setGeometry(0, 40, 200, 100);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *content = new QWidget;
            content->setFixedSize(260, 400);
            auto *phone = new PlainLabel(QStringLiteral("13800000000"), content);
            phone->setStyleSheet(kDarkText);
            // The label spans x 150 to 249 in content 260 wide, while the area is 200 wide with
            // horizontal scrolling off, so its right part can never be brought into view.
            phone->setGeometry(150, 10, 100, 20);
            scroll->setWidget(content);
        }) << QStringLiteral("\"13800000000\" is cut");

        QTest::newRow("legible") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("牌友小王"), kDarkText);
            // White on rgb(191, 48, 49) passes here, while white labels on the white screen fail,
            // so each label's own background counts, not only the screen's.
            label(screen, QStringLiteral("通话中"), QStringLiteral("color: white; background: rgb(191, 48, 49);"));
            auto *button = new ControlButton(screen);
            button->setTitle(QStringLiteral("挂断"));
            button->setBackgroundColor(QColor(191, 48, 49));
            screen->layout()->addWidget(button);
        }) << QString();
        QTest::newRow("white on a dark picture") << QStringLiteral("#1f2a36") << Build([](QWidget *screen) {
            // The white label that fails on white passes on #1f2a36.
            label(screen, QStringLiteral("牌友小王"), kWhiteText);
        }) << QString();
        QTest::newRow("translated text") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("保存"), kDarkText);
        }) << QString();
        QTest::newRow("hidden white label") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("牌友小王"), kDarkText);
            // A hidden label is left out of the check, though it is white on white.
            label(screen, QStringLiteral("隐藏"), kWhiteText)->hide();
        }) << QString();
        QTest::newRow("white label under a panel") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("被遮住"), kWhiteText);
            auto *panel = new QLabel(QStringLiteral("面板"), screen);
            panel->setStyleSheet(QStringLiteral("color: white; background: #333333;"));
            // The panel is made after the label and covers the whole screen, so the white label
            // beneath it is expected to pass; the panel's own white on #333333 reads.
            panel->setGeometry(screen->rect());
        }) << QString();
        // A style sheet's rule for the checked state draws the text in a colour the palette
        // does not hold: the picture shows what the member reads.
        QTest::newRow("checked button drawn by its style sheet") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *button = new QPushButton(QStringLiteral("全部"), screen);
            button->setCheckable(true);
            button->setChecked(true);
            button->setMinimumHeight(40);
            button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #1a7f8e; border: 1px solid #1a7f8e; }"
                                                 "QPushButton:checked { background: #1a7f8e; color: white; }"));
            screen->layout()->addWidget(button);
        }) << QString();
        QTest::newRow("white in a translucent box over a photo") << QStringLiteral("white") << Build([](QWidget *screen) {
            // Each pixel's channels vary with x and y modulo 256, so the ground behind the box is
            // many colours rather than one.
            QImage photo(200, 160, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                for (int x = 0; x < photo.width(); ++x)
                    photo.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * 5 + y * 11) % 256, (x * 13 + y * 2) % 256));
            }
            auto *picture = new QLabel(screen);
            picture->setPixmap(QPixmap::fromImage(photo));
            picture->setGeometry(screen->rect());
            auto *box = new QLabel(QStringLiteral("正在加载图片，请稍候"), screen);
            // The box's black at alpha 170 darkens whatever lies beneath it, and its white text is
            // expected to pass over every part of the picture.
            box->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 170); padding: 12px;"));
            box->setGeometry(10, 50, 180, 60);
        }) << QString();
        // The faces panel: white titles, but the colour emoji font draws each face in its own
        // colours. The same faces from a font without colours are drawn in the title colour.
        QTest::newRow("emoji in their own colours") << QStringLiteral("#d3d3d3") << Build([](QWidget *screen) {
            for (const char32_t face : {U'\U0001F60A', U'\U0001F319'}) {
                auto *button = new ControlButton(screen);
                // With the colour emoji font set, the faces are expected to pass on #d3d3d3,
                // unlike the row where the same face is drawn without it.
                button->setFont(QFont(QStringLiteral("Noto Color Emoji")));
                button->setTitle(QString::fromUcs4(&face, 1));
                screen->layout()->addWidget(button);
            }
        }) << QString();
        QTest::newRow("name elided to fit") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *name = new ElidingLabel(QStringLiteral("13800000000牌友小王的朋友们"), screen);
            name->setStyleSheet(kDarkText);
            // Eighty pixels cannot hold the name, but an ElidingLabel shortens it to fit, and that
            // is not reported as cut.
            name->setGeometry(10, 10, 80, 20);
        }) << QString();
        QTest::newRow("button under a badge that lets taps through") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *chats = new QPushButton(QStringLiteral("消息"), screen);
            chats->setGeometry(50, 100, 80, 40);
            auto *badge = new QLabel(QStringLiteral("3"), screen);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("color: white; background: red;"));
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The badge covers the button's middle, (89, 119), but takes no mouse events, so the
            // tap still reaches the button.
            badge->setGeometry(80, 110, 20, 20);
        }) << QString();
        QTest::newRow("buttons under an alert's dimming") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *send = new QPushButton(QStringLiteral("发送"), screen);
            send->setGeometry(50, 100, 80, 40);
            auto *dimming = new QLabel(QStringLiteral("确定删除吗？"), screen);
            dimming->setAlignment(Qt::AlignCenter);
            dimming->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 200);"));
            // The full-screen dimming is made last and covers the send button, yet no fault is
            // expected for it.
            dimming->setGeometry(screen->rect());
        }) << QString();
        // A search's results over the screen below its search bar: covered on purpose.
        QTest::newRow("buttons under a search's results") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *index = new QPushButton(QStringLiteral("A"), screen);
            index->setGeometry(170, 60, 20, 20);
            auto *results = new QListWidget(screen);
            results->setObjectName(QStringLiteral("SearchResultsTable"));
            results->addItems({QStringLiteral("牌友小王"), QStringLiteral("牌友小李")});
            // The results list covers the index button at (170, 60) and no fault is expected,
            // unlike the text view over the face button.
            results->setGeometry(0, 40, screen->width(), screen->height() - 40);
        }) << QString();
        QTest::newRow("rows scrolled away") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *scroll = new QScrollArea(screen);
            // Only this area gets TouchScrolling::enable; the next row, the same area without it,
            // is reported for its desktop scroll bar. Here the rows below the 100-pixel viewport
            // are not reported as out of reach.
            TouchScrolling::enable(scroll);
            scroll->setGeometry(0, 0, 200, 100);
            auto *content = new QWidget;
            content->resize(200, 400);
            for (int row = 0; row < 10; ++row) {
                auto *button = new QPushButton(QStringLiteral("第%1行").arg(row + 1), content);
                button->setGeometry(0, row * 40, 200, 40);
            }
            scroll->setWidget(content);
        }) << QString();
        QTest::newRow("a desktop scroll bar") << QStringLiteral("white") << Build([](QWidget *screen) {
            auto *scroll = new QScrollArea(screen);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setGeometry(0, 0, 200, 100);
            auto *content = new QWidget;
            // Content 400 high in a 100-high area brings up the vertical scroll bar, since only
            // the horizontal one is turned off.
            content->resize(180, 400);
            scroll->setWidget(content);
        }) << QStringLiteral("QScrollArea shows a desktop scroll bar");
        QTest::newRow("white label outside its parent") << QStringLiteral("white") << Build([](QWidget *screen) {
            label(screen, QStringLiteral("牌友小王"), kDarkText);
            auto *clip = new QWidget(screen);
            clip->setGeometry(0, 0, 40, 20);
            auto *outside = new QLabel(QStringLiteral("看不见"), clip);
            outside->setStyleSheet(kWhiteText);
            // The label starts at x 60, past the 40-pixel width of its parent, so none of it is
            // drawn and it is not checked.
            outside->setGeometry(60, 0, 60, 20);
        }) << QString();
    }

    // Builds one row's screen, writes its picture through ScreenCheck and checks the faults
    // returned: none when the row's fault is empty, else exactly one that contains it.
    void faults()
    {
        QFETCH(QString, background);
        QFETCH(Build, build);
        QFETCH(QString, fault);

        QWidget screen;
        screen.setStyleSheet(QStringLiteral("background: %1;").arg(background));
        // The layout exists before the Build because label() adds to it; widgets given a geometry
        // stay out of it.
        screen.setLayout(new QVBoxLayout);
        // Sized before the Build, so screen->rect() and screen->width() in the rows give 200 by
        // 160.
        screen.resize(200, 160);
        build(&screen);
        screen.show();
        // Waits until the window is exposed, so the picture holds what it paints.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // The picture is named after the data tag, spaces turned to hyphens, as
        // "screencheck-white-on-white".
        const QStringList found = ScreenCheck::screenshot(&screen, QStringLiteral("screencheck-")
                                                                       + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (fault.isEmpty()) {
            // On failure the message lists every fault found, one per line.
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(found.size(), 1);
            // On failure the message shows the fault found, to set against the expected part.
            QVERIFY2(found.constFirst().contains(fault), qPrintable(found.constFirst()));
        }
    }
};

QTEST_MAIN(TestScreenCheck)
#include "tst_screencheck.moc"
