/*
 * Tests the chat input bar, its face and more panels, and the voice recording overlay inside a 320
 * x 568 window from TestEnvironment. Reports is the delegate of both the bar and the more panel.
 * It turns each callback into a log line or a height entry, so tests check the sequence of reports
 * as well as geometry and focus. init builds a fresh bar along the window's bottom, hands it a
 * Reports, activates the window, then clears the focus and the logs. cleanup deletes the screen,
 * and with it the bar, before the delegate and the environment go. Tests then tap, type, commit
 * input-method text or post keyboard frames and compare what follows.
 */
#include "chat/DXChatBarMoreView.h"
#include "chat/DXFaceView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/DXRecordView.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/Emoji.h"
#include "chat/FacialView.h"
#include "platform/foundation/Localization.h"
#include "platform/media/AudioBackend.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/KeyboardFrames.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>

namespace {
// Builds a one-character string from a code point; characters above U+FFFF become two UTF-16
// units.
QString ucs4Char(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// Writes down every report as a line, with what the overlay showed at that moment.
class Reports : public QObject, public DXMessageToolBarDelegate, public DXChatBarMoreViewDelegate {
public:
    // One line per delegate callback, in call order.
    QStringList log;
    // Every height passed to didChangeFrameToHeight, in order, including repeats.
    QList<int> heights;

    // Describes the overlay passed with a recording report. It gives "metering" or "still", plus "
    // red" while the hint is red. Any view that is not a DXRecordView, null included, gives
    // "none".
    static QString overlay(QWidget *view)
    {
        auto *record = qobject_cast<DXRecordView *>(view);
        return record ? QStringLiteral("%1%2").arg(record->isMetering() ? "metering" : "still", record->hintIsRed() ? " red" : "")
                      : QStringLiteral("none");
    }

    void didChangeFrameToHeight(int toHeight) override { heights.append(toHeight); }
    void didStyleChangeToRecord(bool record) override { log << QStringLiteral("style %1").arg(record); }
    void inputTextViewWillBeginEditing(QTextEdit *) override { log << QStringLiteral("willBegin"); }
    void inputTextViewDidBeginEditing(QTextEdit *) override { log << QStringLiteral("didBegin"); }
    void didSendText(const QString &text) override { log << QStringLiteral("send ") + text; }
    void didStartRecordingVoiceAction(QWidget *v) override { log << QStringLiteral("start/") + overlay(v); }
    void didCancelRecordingVoiceAction(QWidget *v) override { log << QStringLiteral("cancel/") + overlay(v); }
    void didFinishRecoingVoiceAction(QWidget *v) override { log << QStringLiteral("finish/") + overlay(v); }
    void didDragOutsideAction(QWidget *v) override { log << QStringLiteral("outside/") + overlay(v); }
    void didDragInsideAction(QWidget *v) override { log << QStringLiteral("inside/") + overlay(v); }

    void moreViewTakePicAction(DXChatBarMoreView *) override { log << QStringLiteral("takePic"); }
    void moreViewPhotoAction(DXChatBarMoreView *) override { log << QStringLiteral("photo"); }
    void moreViewLocationAction(DXChatBarMoreView *) override { log << QStringLiteral("location"); }
    void moreViewAudioCallAction(DXChatBarMoreView *) override { log << QStringLiteral("audioCall"); }
    void moreViewVideoCallAction(DXChatBarMoreView *) override { log << QStringLiteral("videoCall"); }
    void moreViewVideoAction(DXChatBarMoreView *) override { log << QStringLiteral("video"); }
    void moreViewFileAction(DXChatBarMoreView *) override { log << QStringLiteral("file"); }
};

// The grid's button showing the face at `index`.
ControlButton *faceButton(FacialView *grid, int index)
{
    // Matches buttons by title against the face at index in the grid's list. Returns null when no
    // button shows it, or when index is past the list.
    for (ControlButton *button : grid->findChildren<ControlButton *>())
        if (button->currentTitle() == grid->faces().value(index))
            return button;
    return nullptr;
}

// Text committed by the input method, as a member types Chinese.
void commit(QWidget *input, const QString &text)
{
    // A commit-only input method event inserts the whole text in one step, without key events.
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(input, &typed);
}

// Uses isVisibleTo, so buttons are counted as they would show with the panel, even before the
// panel itself is on screen.
QList<ControlButton *> shownButtons(QWidget *panel)
{
    QList<ControlButton *> shown;
    for (ControlButton *button : panel->findChildren<ControlButton *>())
        if (button->isVisibleTo(panel))
            shown.append(button);
    return shown;
}
} // namespace

// The chat input bar, its panels and the recording overlay, in a phone-sized window.
class TestChatInput : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    // cleanup deletes the screen through this pointer; if the screen is already gone, the pointer
    // reads null.
    QPointer<QWidget> m_screen;
    // A child of m_screen, destroyed along with it.
    DXMessageToolBar *m_bar = nullptr;
    // Kept alive until after the screen, and so the bar that points to it, has been deleted.
    std::unique_ptr<Reports> m_reports;

    int screenHeight() const { return KeyboardFrames::screenHeight(); }
    QString text() const { return m_bar->inputTextView()->toPlainText(); }

    // Posts one keyboard frame change from begin to end, with duration 250 and an ease-out curve,
    // as the bar sees when the keyboard shows, hides or resizes.
    void keyboard(const QRect &begin, const QRect &end)
    {
        KeyboardFrames::shared()->post({begin, end, 250, QEasingCurve::OutCubic});
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        // The bar's frame is worked out on a 320 x 568 phone.
        m_env = std::make_unique<TestEnvironment>(QSize(320, 568));
        m_screen = new QWidget(&m_env->window());
        m_screen->setGeometry(m_env->window().rect());
        m_reports = std::make_unique<Reports>();
        // Starts at the default height along the bottom: y = 568 - 46 = 522.
        m_bar = new DXMessageToolBar(QRect(0, 568 - 46, 320, 46), m_screen);
        m_bar->setDelegate(m_reports.get());
        m_env->window().show();
        m_screen->show();
        m_env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_env->window()));
        // The window gave the text view its focus: start from a bar nobody types in.
        m_bar->inputTextView()->clearFocus();
        // Reports made during setup are dropped, so each test sees only its own.
        m_reports->log.clear();
        m_reports->heights.clear();
    }

    void cleanup()
    {
        // Deleting the screen first takes the bar down while the delegate it reports to still
        // exists.
        delete m_screen.data();
        m_reports.reset();
        m_env.reset();
    }

    void barFrameAndLargestTextHeight()
    {
        // A frame asked with height 30 still comes out at the default 46.
        DXMessageToolBar low(QRect(0, 100, 320, 30));
        QCOMPARE(low.height(), 46);
        QCOMPARE(DXMessageToolBar::defaultHeight(), 46);
        // The largest text height defaults to 200 and acts as a ceiling: asking for 300 leaves
        // 200, while 120 is taken.
        QCOMPARE(low.maxTextInputViewHeight(), 200.0);
        low.setMaxTextInputViewHeight(300);
        QCOMPARE(low.maxTextInputViewHeight(), 200.0);
        low.setMaxTextInputViewHeight(120);
        QCOMPARE(low.maxTextInputViewHeight(), 120.0);
        // The strip's controls.
        QCOMPARE(m_bar->styleChangeButton()->geometry(), QRect(8, 5, 36, 36));
        QCOMPARE(m_bar->moreButton()->geometry(), QRect(276, 5, 36, 36));
        QCOMPARE(m_bar->faceButton()->geometry(), QRect(232, 5, 36, 36));
        QCOMPARE(m_bar->inputTextView()->geometry(), QRect(50, 5, 172, 36));
        // The record button shares the text view's frame and stays hidden until voice mode.
        QCOMPARE(m_bar->recordButton()->geometry(), QRect(50, 5, 172, 36));
        QVERIFY(m_bar->recordButton()->isHidden());
        QCOMPARE(m_bar->inputTextView()->placeholderText(), Localization::text("message.toolBar.inputPlaceHolder"));
        QCOMPARE(m_bar->recordButton()->currentTitle(), Localization::text("message.toolBar.record.touch"));
    }

    // A bar made wider than its screen (a chat's view before the window sizes it) and resized
    // with a panel open: the text view, the record button, the panel and its items follow.
    void barFollowsItsWidth_data()
    {
        QTest::addColumn<bool>("face"); // else the more panel
        QTest::newRow("face panel") << true;
        QTest::newRow("more panel") << false;
    }

    void barFollowsItsWidth()
    {
        QFETCH(bool, face);
        // Made 640 wide, twice the 320 screen, then narrowed below.
        DXMessageToolBar bar(QRect(0, 434, 640, 46), m_screen);
        bar.setMoreView(new DXChatBarMoreView(QRect(0, 46, 640, 80), DXChatBarMoreView::SingleChat));
        bar.show();
        // A panel is opened first, so the resize must also lay out the open panel and its buttons.
        QTest::mouseClick(face ? bar.faceButton() : bar.moreButton(), Qt::LeftButton);
        for (const int width : {320, 414}) {
            bar.setFrame(QRect(0, bar.y(), width, bar.height()));
            // The text view's width follows width - 148: 172 at 320 and 266 at 414.
            QCOMPARE(bar.inputTextView()->geometry(), QRect(50, 5, width - 148, 36));
            QCOMPARE(bar.recordButton()->geometry(), bar.inputTextView()->geometry());
            QCOMPARE(bar.moreButton()->geometry(), QRect(width - 44, 5, 36, 36));
            QWidget *panel = bar.activityButtomView();
            QVERIFY(panel);
            QCOMPARE(panel->geometry(), QRect(0, 46, width, panel->height()));
            // Every panel button must lie inside the panel after the resize; a failure names the
            // button's title.
            for (ControlButton *button : panel->findChildren<ControlButton *>())
                QVERIFY2(panel->rect().contains(button->geometry()), qPrintable(button->currentTitle()));
            if (auto *more = qobject_cast<DXChatBarMoreView *>(panel)) {
                // Four 50-wide buttons share five equal gaps of (width - 200) / 5. At 320 the gap
                // is 24, so the first button is at 24 and the fourth at 4 * 24 + 150 = 246.
                QCOMPARE(more->takePicButton()->x(), int((width - 200) / 5.0));
                QCOMPARE(more->videoButton()->x(), int(4 * ((width - 200) / 5.0) + 150));
            }
        }
    }

    void morePanel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("buttons");

        // Type 0 is one-to-one, with two button rows: 155 high, six buttons. Type 1 is a group,
        // with one row: 85 high, four buttons. Any other type keeps the 120 it was given and shows
        // four buttons.
        QTest::newRow("one-to-one") << 0 << 155 << 6;
        QTest::newRow("group") << 1 << 85 << 4;
        QTest::newRow("other type keeps its height") << 2 << 120 << 4;
    }

    void morePanel()
    {
        QFETCH(int, type);
        QFETCH(int, height);
        QFETCH(int, buttons);
        // Asked for 120 high; the type decides the height the panel ends with.
        DXChatBarMoreView panel(QRect(0, 46, 320, 120), type);
        QCOMPARE(panel.geometry(), QRect(0, 46, 320, height));
        QCOMPARE(shownButtons(&panel).size(), buttons);
        // First row on 320 with the gap of 24: buttons at 24, 98, 172 and 246, each 50 square at y
        // 10.
        QCOMPARE(panel.takePicButton()->geometry(), QRect(24, 10, 50, 50));
        QCOMPARE(panel.photoButton()->x(), 98);
        QCOMPARE(panel.locationButton()->x(), 172);
        QCOMPARE(panel.videoButton()->x(), 246);
        // None of these types makes a file button.
        QCOMPARE(panel.fileButton(), nullptr);
        QCOMPARE(panel.audioCallButton() != nullptr, type == 0);
        if (type == 0) {
            // The call buttons start a second row at y 80, in the first two columns.
            QCOMPARE(panel.audioCallButton()->geometry(), QRect(24, 80, 50, 50));
            QCOMPARE(panel.videoCallButton()->geometry(), QRect(98, 80, 50, 50));
        }
        // Captions are collected in child order and compared against that exact order.
        QStringList captions;
        for (QLabel *label : panel.findChildren<QLabel *>())
            captions << label->text();
        QStringList expected {"拍照", "图片", "位置", "视频"};
        if (type == 0)
            expected << "语音通话" << "视频通话";
        QCOMPARE(captions, expected);
    }

    void morePanelTaps()
    {
        DXChatBarMoreView panel(QRect(0, 0, 320, 80), 0);
        panel.show();
        // No delegate: nothing happens.
        UiProbe::tap(panel.photoButton());
        Reports reports;
        panel.setDelegate(&reports);
        for (ControlButton *button : {panel.takePicButton(), panel.photoButton(), panel.locationButton(),
                                      panel.videoButton(), panel.audioCallButton(), panel.videoCallButton()})
            UiProbe::tap(button);
        // Each tap reports once, through its matching delegate method, in tap order. The tap made
        // before the delegate was set is not in this log.
        QCOMPARE(reports.log, (QStringList {"takePic", "photo", "location", "video", "audioCall", "videoCall"}));
    }

    void faceGrid()
    {
        DXFaceView panel(QRect(0, 46, 320, 200));
        FacialView *grid = panel.facialView();
        // A 320 x 200 face panel insets its grid by 5 on each side: 310 x 190 at (5, 5).
        QCOMPARE(grid->geometry(), QRect(5, 5, 310, 190));
        QCOMPARE(grid->faces(), Emoji::allEmoji());
        for (int index : {0, 7, 8, 34}) {
            ControlButton *face = faceButton(grid, index);
            QVERIFY(face);
            QCOMPARE(ViewTag::tag(face), index);
            // Eight faces per row, with column width 310 / 8 = 38.75 and row height 38. Index 34
            // is column 2 of row 4: x = int(620 / 8.0) = 77, y = 4 * 38 = 152.
            QCOMPARE(face->geometry().topLeft(), QPoint(int(index % 8 * 310 / 8.0), int(index / 8 * 38.0)));
        }
        // 35 face buttons plus two more, the delete key and send.
        QCOMPARE(grid->findChildren<ControlButton *>().size(), 35 + 2);
        auto *deleteKey = ViewTag::viewWithTag(grid, FacialView::DeleteKeyTag);
        // The delete key takes column 7 of row 4: x = int(7 * 38.75) = 271, y = 152.
        QCOMPARE(deleteKey->geometry().topLeft(), QPoint(int(7 * 38.75), 152));
        ControlButton *send = nullptr;
        for (ControlButton *button : grid->findChildren<ControlButton *>())
            if (button->currentTitle() == Localization::text("send"))
                send = button;
        QVERIFY(send);
        // Send covers column 6 of row 4, reaching 10 further left and 10 shorter: x = int(232.5 -
        // 10) = 222, y = 157, width 48, height 28.
        QCOMPARE(send->geometry(), QRect(int(6 * 38.75 - 10), int(4 * 38.0 + 5), int(38.75 + 10), int(38.0 - 10)));

        // Only faces in the panel's list count; an emoji outside it and a text emoticon do not.
        QVERIFY(panel.stringIsFace(ucs4Char(0x1F60A)));
        QVERIFY(!panel.stringIsFace(ucs4Char(0x1F600)));
        QVERIFY(!panel.stringIsFace(QStringLiteral("[):]")));
    }

    void faceTapsReachTheBar()
    {
        auto *face = qobject_cast<DXFaceView *>(m_bar->faceView());
        QVERIFY(face);
        // Opened as a member opens it, the bar rising with it.
        UiProbe::tap(m_bar->faceButton());
        QVERIFY(face->isVisible());
        // Faces at indices 1 and 34 are appended in tap order.
        UiProbe::tap(faceButton(face->facialView(), 1));
        UiProbe::tap(faceButton(face->facialView(), 34));
        QCOMPARE(text(), ucs4Char(0x1F603) + ucs4Char(0x1F44D));
        // The delete key removes the whole last face, both UTF-16 units of it.
        UiProbe::tap(ViewTag::viewWithTag(face->facialView(), FacialView::DeleteKeyTag));
        QCOMPARE(text(), ucs4Char(0x1F603));
        m_reports->log.clear();
        // sendFace reports the text through didSendText and empties the input.
        face->sendFace();
        QCOMPARE(m_reports->log, QStringList {QStringLiteral("send ") + ucs4Char(0x1F603)});
        QCOMPARE(text(), QString());
        face->sendFace(); // nothing to send
        QCOMPARE(m_reports->log.size(), 1);
    }

    // Faces typed from the panel keep the panel's colours in the input.
    void facesTypedShowInColour()
    {
        auto *face = qobject_cast<DXFaceView *>(m_bar->faceView());
        UiProbe::tap(m_bar->faceButton());
        QString faces;
        for (const char32_t each : {0x1F60A, 0x1F603, 0x1F609, 0x1F60E}) {
            faces += ucs4Char(each);
            // A face is found by the text it shows. Exactly one widget must show it, and it must
            // draw in colour, over 20 yellow pixels.
            const QList<QWidget *> shown = UiProbe::widgetsShowing(face, ucs4Char(each));
            QCOMPARE(shown.size(), 1);
            QVERIFY(InkProbe::yellowPixels(shown.first()) > 20);
            UiProbe::tap(shown.first());
        }
        QCOMPARE(text(), faces);
        // The four faces in the input must draw over 80 yellow pixels together; a failure prints
        // the count.
        QVERIFY2(InkProbe::yellowPixels(m_bar->inputTextView()->viewport()) > 80,
                 qPrintable(QString::number(InkProbe::yellowPixels(m_bar->inputTextView()->viewport()))));
    }

    // Typing beside a panel (a desktop keeps the text view's focus), the keyboard button puts
    // the panel away and the bar back at its height.
    void keyboardButtonPutsThePanelAway_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("face panel") << int(DXMessageToolBar::FaceTag);
        QTest::newRow("more panel") << int(DXMessageToolBar::MoreTag);
    }
    void keyboardButtonPutsThePanelAway()
    {
        QFETCH(int, tag);
        ControlButton *button = tag == DXMessageToolBar::FaceTag ? m_bar->faceButton() : m_bar->moreButton();
        // The text view takes focus first, and keeps it while the panel opens.
        QVERIFY(UiProbe::tap(m_bar->inputTextView()));
        QVERIFY(m_bar->inputTextView()->hasFocus());
        QVERIFY(UiProbe::tap(button));
        QVERIFY(m_bar->activityButtomView() && m_bar->activityButtomView()->isVisible());
        QVERIFY(m_bar->inputTextView()->hasFocus());
        // A second tap on the same button closes the panel and deselects the button. The bar
        // returns to 46 with its bottom at 568.
        QVERIFY(UiProbe::tap(button));
        QVERIFY(!button->isSelected());
        QCOMPARE(m_bar->activityButtomView(), nullptr);
        QCOMPARE(m_bar->height(), 46);
        QCOMPARE(m_bar->y() + m_bar->height(), 568);
        QVERIFY(m_bar->inputTextView()->hasFocus());
    }

    // A tap in the text view puts the panel away and the view has the keyboard, after a face
    // was picked or sent as well (where the view kept its focus beside the panel).
    void aTapInTheTextViewPutsThePanelAway_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("typing"); // the text view had the keyboard when the panel opened
        QTest::addColumn<int>("faces");   // faces picked on the panel
        QTest::addColumn<bool>("sent");   // then 发送
        QTest::newRow("the face panel just opened") << int(DXMessageToolBar::FaceTag) << false << 0 << false;
        QTest::newRow("a face picked") << int(DXMessageToolBar::FaceTag) << false << 1 << false;
        QTest::newRow("a face picked while typing") << int(DXMessageToolBar::FaceTag) << true << 1 << false;
        QTest::newRow("faces picked and sent") << int(DXMessageToolBar::FaceTag) << false << 2 << true;
        QTest::newRow("faces picked and sent while typing") << int(DXMessageToolBar::FaceTag) << true << 2 << true;
        QTest::newRow("the more panel while typing") << int(DXMessageToolBar::MoreTag) << true << 0 << false;
    }
    void aTapInTheTextViewPutsThePanelAway()
    {
        QFETCH(int, tag);
        QFETCH(bool, typing);
        QFETCH(int, faces);
        QFETCH(bool, sent);
        ControlButton *button = tag == DXMessageToolBar::FaceTag ? m_bar->faceButton() : m_bar->moreButton();
        // In the typing rows the text view has focus before the panel opens.
        if (typing)
            QVERIFY(UiProbe::tap(m_bar->inputTextView()));
        QVERIFY(UiProbe::tap(button));
        QWidget *panel = m_bar->activityButtomView();
        QVERIFY(panel && panel->isVisible());
        if (tag == DXMessageToolBar::FaceTag) {
            auto *face = qobject_cast<DXFaceView *>(m_bar->faceView());
            for (int i = 0; i < faces; ++i)
                QVERIFY(UiProbe::tap(faceButton(face->facialView(), i)));
            // With no face picked the text stays empty; any pick adds to it.
            QCOMPARE(text().isEmpty(), faces == 0);
            if (sent) {
                // The send button is found by its localized title; exactly one widget may show it.
                const QList<QWidget *> send = UiProbe::widgetsShowing(face, Localization::text("send"));
                QCOMPARE(send.size(), 1);
                QVERIFY(UiProbe::tap(send.first()));
                QCOMPARE(m_reports->log.filter(QStringLiteral("send ")).size(), 1);
                QCOMPARE(text(), QString());
            }
            // Picking or sending faces leaves the panel open until the text view is tapped.
            QVERIFY(panel->isVisible());
        }
        QVERIFY(UiProbe::tap(m_bar->inputTextView()));
        QCOMPARE(m_bar->activityButtomView(), nullptr);
        QVERIFY(!panel->isVisible());
        QVERIFY(!button->isSelected());
        // Closed, the bar is exactly the strip's height and still ends at the window's bottom.
        QCOMPARE(m_bar->height(), m_bar->toolbarView()->height());
        QCOMPARE(m_bar->y() + m_bar->height(), 568);
        QVERIFY(!m_bar->isShowButtomView());
        QVERIFY(m_bar->inputTextView()->hasFocus());
        // Focus is checked on the view and application-wide, so no other widget holds it.
        QCOMPARE(QApplication::focusWidget(), m_bar->inputTextView());
    }

    // Text typed beside an open panel grows the strip above the panel, never under it.
    void textGrowsAboveAnOpenPanel()
    {
        QVERIFY(UiProbe::tap(m_bar->inputTextView()));
        QVERIFY(UiProbe::tap(m_bar->faceButton()));
        QWidget *panel = m_bar->activityButtomView();
        QVERIFY(panel && panel->isVisible());
        // Twenty copies of the phrase go past the largest text height, so the text view is capped
        // at 200.
        commit(m_bar->inputTextView(), QStringLiteral("周末来打牌，").repeated(20));
        QCOMPARE(m_bar->inputTextView()->height(), 200);
        // The panel stays right under the strip, the text view ends above the panel, and the bar's
        // height is the strip's plus the panel's.
        QCOMPARE(panel->y(), m_bar->toolbarView()->height());
        QVERIFY(m_bar->inputTextView()->geometry().bottom() < panel->y());
        QCOMPARE(m_bar->height(), m_bar->toolbarView()->height() + panel->height());
        QCOMPARE(m_bar->y() + m_bar->height(), 568);
    }

    void faceDelete_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        // Delete removes the last character as the member sees it, all in one step. That holds for
        // a panel face, an emoji outside the panel, a face with its skin-tone modifier, and a
        // letter with its combining accent. A plain letter or one Chinese character goes alone,
        // and empty text stays empty.
        QTest::newRow("a panel face goes whole") << "hi" + ucs4Char(0x1F44D) << "hi";
        QTest::newRow("a letter") << "hi" << "h";
        QTest::newRow("empty stays empty") << "" << "";
        QTest::newRow("emoji outside the panel goes whole") << "hi" + ucs4Char(0x1F600) << "hi";
        QTest::newRow("a face with a skin tone goes whole") << "ok" + ucs4Char(0x1F44D) + ucs4Char(0x1F3FD) << "ok";
        QTest::newRow("a letter with an accent goes whole") << QStringLiteral("cafe\u0301") << "caf";
        QTest::newRow("chinese") << "打牌" << "打";
    }

    void faceDelete()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        m_bar->inputTextView()->setPlainText(before);
        // A true second argument makes the call act as the delete key, whatever face string is
        // passed.
        m_bar->selectedFacialView(QString(), true);
        QCOMPARE(text(), after);
        // Appending, and an empty face counts as the delete key.
        m_bar->selectedFacialView(ucs4Char(0x1F60A), false);
        QCOMPARE(text(), after + ucs4Char(0x1F60A));
        m_bar->selectedFacialView(QString(), false);
        QCOMPARE(text(), after);
    }

    void buttons_data()
    {
        // taps lists button indices into byTag, 0 style, 1 face, 2 more. selected gives each
        // button's selected flag as a digit. voice tells whether record mode shows. panel names
        // the open panel, empty for none. focus tells whether the text view ends focused. reports
        // is the exact log expected.
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("selected"); // style, face, more
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<QStringList>("reports");

        // A second tap on an open panel's button closes it and focuses the text view, which
        // reports willBegin then didBegin. Voice mode reports style 1, and leaving it reports
        // style 0 after the focus reports.
        QTest::newRow("voice") << QList<int> {0} << "100" << true << "" << false << QStringList {"style 1"};
        QTest::newRow("voice and back") << QList<int> {0, 0} << "000" << false << "" << true
                                        << QStringList {"style 1", "willBegin", "didBegin", "style 0"};
        QTest::newRow("face") << QList<int> {1} << "010" << false << "face" << false << QStringList {};
        QTest::newRow("face twice types") << QList<int> {1, 1} << "000" << false << "" << true
                                          << QStringList {"willBegin", "didBegin"};
        QTest::newRow("more") << QList<int> {2} << "001" << false << "more" << false << QStringList {};
        QTest::newRow("face then more") << QList<int> {1, 2} << "001" << false << "more" << false << QStringList {};
        QTest::newRow("voice then face") << QList<int> {0, 1} << "010" << false << "face" << false << QStringList {"style 1"};
        QTest::newRow("more then voice") << QList<int> {2, 0} << "100" << true << "" << false << QStringList {"style 1"};
        QTest::newRow("more twice types") << QList<int> {2, 2} << "000" << false << "" << true
                                          << QStringList {"willBegin", "didBegin"};
    }

    void buttons()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QString, selected);
        QFETCH(bool, voice);
        QFETCH(QString, panel);
        QFETCH(bool, focus);
        QFETCH(QStringList, reports);
        // Set before the taps, so voice mode can be seen to empty it.
        m_bar->inputTextView()->setPlainText(QStringLiteral("typed"));
        const QList<ControlButton *> byTag = {m_bar->styleChangeButton(), m_bar->faceButton(), m_bar->moreButton()};
        for (int tag : taps) {
            // The buttons' view tags equal their index in byTag, which the data's tap numbers rely
            // on.
            QCOMPARE(ViewTag::tag(byTag[tag]), tag);
            UiProbe::tap(byTag[tag]);
        }
        // Three digits in style, face, more order, e.g. "010" when only the face button is
        // selected.
        const QString state = QStringLiteral("%1%2%3")
                                  .arg(int(m_bar->styleChangeButton()->isSelected()))
                                  .arg(int(m_bar->faceButton()->isSelected()))
                                  .arg(int(m_bar->moreButton()->isSelected()));
        QCOMPARE(state, selected);
        QCOMPARE(m_bar->recordButton()->isVisible(), voice);
        QCOMPARE(m_bar->inputTextView()->isVisible(), !voice);
        QWidget *expected = panel == "face" ? m_bar->faceView() : panel == "more" ? m_bar->moreView() : nullptr;
        QCOMPARE(m_bar->activityButtomView(), expected);
        // The typed text grew the strip once (see textGrowsWithinItsLimits).
        const int strip = m_bar->toolbarView()->height();
        if (expected) {
            QVERIFY(expected->isVisible());
            // An open panel sits right under the strip, and the bar is the strip plus the panel.
            QCOMPARE(expected->y(), strip);
            QCOMPARE(m_bar->height(), strip + expected->height());
        } else {
            QCOMPARE(m_bar->height(), strip);
        }
        QCOMPARE(m_bar->y() + m_bar->height(), 568);
        QCOMPARE(m_bar->isShowButtomView(), expected != nullptr);
        QCOMPARE(m_bar->inputTextView()->hasFocus(), focus);
        QCOMPARE(m_reports->log, reports);
        // Voice input empties the text.
        if (voice)
            QCOMPARE(text(), QString());
    }

    void keyboardFrames()
    {
        const int h = screenHeight();
        // With the face panel shown, the keyboard coming up takes its place.
        UiProbe::tap(m_bar->faceButton());
        // The face panel adds its 200 to the 46 strip.
        QCOMPARE(m_bar->height(), 46 + 200);
        m_reports->heights.clear();
        // A 216-high keyboard rising from the screen's bottom takes the panel's place. The bar
        // becomes 46 + 216 = 262, and the face panel closes.
        keyboard(QRect(0, h, 320, 216), QRect(0, h - 216, 320, 216));
        QCOMPARE(m_bar->height(), 46 + 216);
        QCOMPARE(m_bar->y() + m_bar->height(), 568);
        QCOMPARE(m_bar->activityButtomView(), nullptr);
        QVERIFY(!m_bar->faceView()->isVisible());
        // A keyboard changing its height in place.
        keyboard(QRect(0, h - 216, 320, 216), QRect(0, h - 252, 320, 252));
        QCOMPARE(m_bar->height(), 46 + 252);
        // The same height again is reported again.
        keyboard(QRect(0, h - 252, 320, 252), QRect(0, h - 252, 320, 252));
        // Leaving.
        keyboard(QRect(0, h - 252, 320, 252), QRect(0, h, 320, 252));
        QCOMPARE(m_bar->height(), 46);
        QVERIFY(!m_bar->isShowButtomView());
        // Four reports: 262 on rising, 46 + 252 = 298 on the resize, 298 again for the repeat, and
        // 46 on leaving. The 246 from opening the panel was cleared before.
        QCOMPARE(m_reports->heights, (QList<int> {262, 298, 298, 46}));
        // Nothing below and nothing coming: no report.
        keyboard(QRect(0, h - 10, 320, 10), QRect(0, h, 320, 0));
        QCOMPARE(m_reports->heights.size(), 4);

        // The panel already shown changes nothing.
        m_bar->willShowBottomView(m_bar->moreView());
        const int reports = int(m_reports->heights.size());
        m_bar->willShowBottomView(m_bar->moreView());
        QCOMPARE(m_reports->heights.size(), reports);
        QCOMPARE(m_bar->height(), 46 + 85);
    }

    void textGrowsWithinItsLimits()
    {
        // The bottom edge is saved to check that growth moves the bar's top up while its bottom
        // stays.
        const int bottom = m_bar->y() + m_bar->height();
        m_reports->heights.clear();
        m_bar->inputTextView()->setPlainText(QStringLiteral("one line"));
        // One line fits the text view the strip gives it: the bar keeps its height.
        const int one = m_bar->height();
        QVERIFY(one >= 46);
        QCOMPARE(m_bar->y() + m_bar->height(), bottom);
        QCOMPARE(one, 46);
        QVERIFY(m_reports->heights.isEmpty());
        m_bar->inputTextView()->setPlainText(QStringLiteral("1\n2\n3"));
        const int three = m_bar->height();
        // Three lines grow the bar by more than 20. The text view keeps 5 above and below (height
        // - 10), and the face button stays on the bottom row at height - 5 - 36.
        QVERIFY(three > one + 20);
        QCOMPARE(m_bar->inputTextView()->height(), three - 10);
        QCOMPARE(m_bar->faceButton()->y(), three - 41);
        QCOMPARE(m_bar->y() + m_bar->height(), bottom);
        m_bar->inputTextView()->setPlainText(QString("line\n").repeated(40));
        // Forty lines reach the largest text height: the text view is 200 instead of 36, so the
        // bar is 46 + 164 = 210.
        QCOMPARE(m_bar->height(), one + 200 - 36);
        QCOMPARE(m_bar->y() + m_bar->height(), bottom);
        // A lower limit applies at the next text change: 46 + 100 - 36 = 110.
        m_bar->setMaxTextInputViewHeight(100);
        m_bar->inputTextView()->append(QStringLiteral("more"));
        QCOMPARE(m_bar->height(), one + 100 - 36);
        m_bar->inputTextView()->clear();
        // Emptied, the bar is back to one line, and its last height report is 46.
        QCOMPARE(m_bar->height(), one);
        QCOMPARE(m_reports->heights.last(), one);
    }

    // Typing and sending a message leaves the bar as it was: the text view keeps the strip's
    // height for one line and gives back what longer text took.
    void barComesBackAfterSending()
    {
        const QRect before = m_bar->geometry();
        QTextEdit *input = m_bar->inputTextView();
        QVERIFY(UiProbe::tap(input));
        commit(input, QStringLiteral("你好"));
        // One short line fits the 36-high view, so committing it neither moves nor resizes the
        // bar.
        QCOMPARE(m_bar->geometry(), before);
        // Return sends and empties the text, leaving the geometry unchanged.
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(m_bar->geometry(), before);
        commit(input, QStringLiteral("一段很长的话").repeated(8));
        QVERIFY(m_bar->height() > before.height());
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(m_bar->geometry(), before);
        // After the long text is sent, the text view is back at the strip's 36.
        QCOMPARE(input->height(), 36);
        QCOMPARE(m_reports->log.filter(QStringLiteral("send")).size(), 2);
    }

    // Text past the largest height scrolls under a thin indicator and no scroll bar; its lines
    // wrap short of the indicator, so none is cut at the left or runs under it on the right.
    void longTextKeepsItsLinesWhole()
    {
        QTextEdit *input = m_bar->inputTextView();
        QVERIFY(UiProbe::tap(input));
        commit(input, QStringLiteral("牌友们周末一起来打掼蛋吧abc").repeated(12));
        QCOMPARE(input->height(), 200);
        // No scroll bar shows anywhere in the bar.
        for (const QScrollBar *bar : m_bar->findChildren<QScrollBar *>())
            QVERIFY(!bar->isVisible());
        auto *indicator = input->findChild<QWidget *>(QStringLiteral("scrollIndicator"));
        QVERIFY(indicator && indicator->isVisible());
        QVERIFY(indicator->width() <= 4);
        QCOMPARE(input->horizontalScrollBar()->value(), 0);
        // The indicator's rectangle is mapped into viewport coordinates, the ones cursorRect
        // reports in.
        const QRect indicatorInViewport(input->viewport()->mapFrom(input, indicator->pos()), indicator->size());
        for (QTextBlock block = input->document()->begin(); block.isValid(); block = block.next()) {
            QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // Each laid-out line's left edge comes from the cursor rectangle at its start, and
                // its right edge adds the natural text width rounded up. The right edge must stay
                // left of the indicator.
                QTextCursor start(block);
                start.setPosition(block.position() + line.textStart());
                QVERIFY2(input->cursorRect(start).left() >= 0, "a line's start is cut off");
                const int right = int(std::ceil(line.naturalTextWidth())) + input->cursorRect(start).left();
                QVERIFY2(right < indicatorInViewport.left(), qPrintable(QStringLiteral("a line runs to %1").arg(right)));
            }
        }
        VELMORA_VERIFY_SCREEN(&m_env->window(), QStringLiteral("chat-input-longest"));
    }

    void sendKey()
    {
        QTextEdit *input = m_bar->inputTextView();
        input->setFocus();
        // Enter on empty text does nothing.
        QTest::keyClick(input, Qt::Key_Return);
        // QStringList::contains matches whole entries, so this checks that no empty send was
        // logged.
        QVERIFY(!m_reports->log.contains(QStringLiteral("send ")));
        QTest::keyClicks(input, QStringLiteral("hi"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(m_reports->log.contains(QStringLiteral("send hi")));
        QCOMPARE(text(), QString());
        // Spaces-only text is sent as typed. Enter sends as Return does, and the log line is "send
        // " followed by the three spaces.
        QTest::keyClicks(input, QStringLiteral("   "));
        QTest::keyClick(input, Qt::Key_Enter);
        QVERIFY(m_reports->log.contains(QStringLiteral("send    ")));
        // Pasted line breaks stay and send nothing.
        input->insertPlainText(QStringLiteral("a\nb"));
        QCOMPARE(text(), QStringLiteral("a\nb"));
        // filter matches substrings, so both earlier sends are counted and the paste added none.
        QCOMPARE(m_reports->log.filter(QStringLiteral("send")).size(), 2);
    }

    void typingWithAPanelOpen_data()
    {
        QTest::addColumn<int>("panel"); // the button's tag
        QTest::newRow("face panel") << 1;
        QTest::newRow("more panel") << 2;
    }

    // A desktop has no on-screen keyboard for a panel to replace: the text view keeps the focus,
    // typed keys reach it and Enter sends, with the panel still open.
    void typingWithAPanelOpen()
    {
        QFETCH(int, panel);
        QTextEdit *input = m_bar->inputTextView();
        input->setFocus();
        QVERIFY(input->hasFocus());
        ControlButton *button = panel == 1 ? m_bar->faceButton() : m_bar->moreButton();
        UiProbe::tap(button);
        QWidget *shown = panel == 1 ? m_bar->faceView() : m_bar->moreView();
        QCOMPARE(m_bar->activityButtomView(), shown);
        // Opening the panel leaves the focus on the text view.
        QCOMPARE(QApplication::focusWidget(), input);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        QCOMPARE(text(), QStringLiteral("ok"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m_reports->log.filter(QStringLiteral("send")), QStringList{QStringLiteral("send ok")});
        QCOMPARE(text(), QString());
        // Sending leaves the panel open and its button selected.
        QCOMPARE(m_bar->activityButtomView(), shown);
        QVERIFY(button->isSelected());
        if (panel == 1) {
            // A face tapped goes in, and typing goes on after it.
            auto *grid = m_bar->faceView()->findChild<FacialView *>();
            QVERIFY(grid);
            UiProbe::tap(faceButton(grid, 0));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
            // The face lands where the cursor is, and the typed character follows it.
            QCOMPARE(text(), grid->faces().value(0) + QStringLiteral("!"));
        }
    }

    void holdToTalk_data()
    {
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QStringList>("reports");

        // in lies inside the record button; out is 60 above its top, outside it.
        const QPoint in(80, 18);
        const QPoint out(80, -60);
        QTest::newRow("up inside") << QList<QPoint> {} << in << QStringList {"start/metering", "finish/still"};
        // Releasing outside cancels. The outside report comes first, and the overlay is red at
        // both reports.
        QTest::newRow("up outside: the delegate hears first")
            << QList<QPoint> {out} << out << QStringList {"start/metering", "outside/metering red", "cancel/metering red"};
        QTest::newRow("out and back in")
            << QList<QPoint> {out, in} << in
            << QStringList {"start/metering", "outside/metering red", "inside/metering", "finish/still"};
    }

    void holdToTalk()
    {
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, release);
        QFETCH(QStringList, reports);
        // Voice mode shows the record button.
        UiProbe::tap(m_bar->styleChangeButton());
        m_reports->log.clear();
        ControlButton *record = m_bar->recordButton();
        UiProbe::press(record, QPoint(80, 18));
        // While held, the record button's title changes to the send hint.
        QCOMPARE(record->currentTitle(), Localization::text("message.toolBar.record.send"));
        // The chat screen shows the overlay when recording starts.
        m_bar->recordView()->setParent(m_screen);
        m_bar->recordView()->show();
        for (const QPoint &point : moves)
            UiProbe::moveTo(record, point);
        UiProbe::release(record, release);
        QCOMPARE(m_reports->log, reports);
        // After any release the overlay is hidden and no longer metering.
        QVERIFY(!m_bar->recordView()->isVisible());
        QVERIFY(!qobject_cast<DXRecordView *>(m_bar->recordView())->isMetering());
    }

    void cancelTouchRecord()
    {
        auto *overlay = qobject_cast<DXRecordView *>(m_bar->recordView());
        // Started on the overlay directly, not through the bar. cancelTouchRecord must still stop
        // it, and without any delegate report.
        overlay->recordButtonTouchDown();
        overlay->setParent(m_screen);
        overlay->show();
        m_reports->log.clear();
        m_bar->cancelTouchRecord();
        QVERIFY(!overlay->isVisible());
        QVERIFY(!overlay->isMetering());
        QVERIFY(m_reports->log.isEmpty());
    }

    void meterImages_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("image");

        // Image 1 at silence, 2 up to 0.05 and 3 just above it. Each further 0.05 moves one image
        // up, so 0.50 gives 11 and 0.90 gives 19. From 0.95 on, the top image 20.
        QTest::newRow("silence") << 0.0 << "VoiceSearchFeedback001";
        QTest::newRow("0.05") << 0.05 << "VoiceSearchFeedback002";
        QTest::newRow("just above 0.05") << 0.0500001 << "VoiceSearchFeedback003";
        QTest::newRow("0.10") << 0.10 << "VoiceSearchFeedback003";
        QTest::newRow("0.50") << 0.50 << "VoiceSearchFeedback011";
        QTest::newRow("0.90") << 0.90 << "VoiceSearchFeedback019";
        QTest::newRow("0.95") << 0.95 << "VoiceSearchFeedback020";
        QTest::newRow("full") << 1.0 << "VoiceSearchFeedback020";
    }

    void meterImages()
    {
        QFETCH(double, level);
        QFETCH(QString, image);
        QCOMPARE(DXRecordView::meterImageName(level), image);
    }

    // The overlay follows a real recording, only while the finger is down.
    void overlayFollowsTheRecording()
    {
        // The audio backend is given the written WAV file to read as its recorded input.
        const QString microphone = VoiceFiles::writeWav(m_env->root() + QStringLiteral("/mic.wav"),
                                                        VoiceFiles::sine(8000, 300, 0.52));
        AudioBackend::shared()->useStandIns(microphone);
        DXRecordView overlay(QRect(90, 130, 140, 140), m_screen);
        overlay.show();
        // Before any touch the overlay shows the quietest image.
        QCOMPARE(overlay.meterImage(), QStringLiteral("VoiceSearchFeedback001"));
        overlay.recordButtonTouchDown();
        QVERIFY(overlay.isMetering());
        m_env->clock().advance(50);
        // Nothing records yet: the quietest image.
        QCOMPARE(overlay.meterImage(), QStringLiteral("VoiceSearchFeedback001"));
        // Recording starts only now; 50 more on the clock and the meter shows image 12.
        EMCDDeviceManager::sharedInstance()->asyncStartRecordingWithFileName(QStringLiteral("meter"), {});
        m_env->clock().advance(50);
        QCOMPARE(overlay.meterImage(), QStringLiteral("VoiceSearchFeedback012"));

        // Dragging outside switches the hint to the loosen-to-cancel text in red. Back inside
        // restores the up-to-cancel text, not red.
        overlay.recordButtonDragOutside();
        QCOMPARE(overlay.hintText(), Localization::text("message.toolBar.record.loosenCancel"));
        QVERIFY(overlay.hintIsRed());
        overlay.recordButtonDragInside();
        QCOMPARE(overlay.hintText(), Localization::text("message.toolBar.record.upCancel"));
        QVERIFY(!overlay.hintIsRed());

        // Once the touch ends the overlay stops metering. Later clock advances leave the last
        // image, 12, in place even after the recording is cancelled.
        overlay.recordButtonTouchUpOutside();
        QVERIFY(!overlay.isMetering());
        EMCDDeviceManager::sharedInstance()->cancelCurrentRecording();
        m_env->clock().advance(500);
        QCOMPARE(overlay.meterImage(), QStringLiteral("VoiceSearchFeedback012"));
    }

    // The bar and its panels as the member sees them, under the test output.
    void screenTour()
    {
        // A light grey screen background behind the bar for the screen images.
        m_screen->setAutoFillBackground(true);
        QPalette palette = m_screen->palette();
        palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
        m_screen->setPalette(palette);
        QTextEdit *input = m_bar->inputTextView();
        input->setFocus();
        input->insertPlainText(QStringLiteral("今晚八点老地方，三缺一"));
        // A face appended after the typed text, in the same input.
        m_bar->selectedFacialView(ucs4Char(0x1F44D), false);
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-typing"));

        UiProbe::tap(m_bar->styleChangeButton());
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-voice"));

        UiProbe::tap(m_bar->faceButton());
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-faces"));

        UiProbe::tap(m_bar->moreButton());
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-more-group"));

        // willShowBottomView(nullptr) closes the open panel before the group more panel is swapped
        // for a one-to-one one.
        m_bar->willShowBottomView(nullptr);
        m_bar->setMoreView(new DXChatBarMoreView(QRect(0, 46, 320, 80), DXChatBarMoreView::SingleChat));
        m_bar->willShowBottomView(m_bar->moreView());
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-more-single"));

        m_bar->willShowBottomView(nullptr);
        UiProbe::tap(m_bar->styleChangeButton());
        // Held to record, with the overlay shown on the screen as the chat screen would show it.
        UiProbe::press(m_bar->recordButton(), QPoint(80, 18));
        m_bar->recordView()->setParent(m_screen);
        m_bar->recordView()->show();
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-recording"));
        // Moved above the button for the cancel look, then released there, which cancels.
        UiProbe::moveTo(m_bar->recordButton(), QPoint(80, -60));
        VELMORA_VERIFY_SCREEN(m_screen, QStringLiteral("chatinput-recording-cancel"));
        UiProbe::release(m_bar->recordButton(), QPoint(80, -60));
    }
};

QTEST_MAIN(TestChatInput)
#include "tst_chatinput.moc"
