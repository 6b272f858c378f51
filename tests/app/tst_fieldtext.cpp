/*
 * Checks that every visible single-line and multi-line text field on a set of sign-in, account and
 * application forms uses the app's body text pixel size, and that a caption label beside the field
 * matches it. Each data row builds one screen and gives the least number of visible fields
 * expected. The screen is pushed into a test window at the default size and shown before any
 * geometry is read. captionOf then pairs a field with a caption by their positions in window
 * coordinates.
 */
#include "app/ForgetPWDController.h"
#include "app/LoginController.h"
#include "app/RegisterController.h"
#include "core/FormStyle.h"
#include "member/Coop_ActivityApplyController.h"
#include "member/Coop_AgentController.h"
#include "member/Coop_ApplyTeacherController.h"
#include "member/Coop_BrandPavilionController.h"
#include "member/My_updNickNameController.h"
#include "member/My_updPWDController.h"
#include "member/My_updPhone2Controller.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace {
using MakeScreen = std::function<ViewController *()>;

// The caption a form shows to the left of `field`, on its first line; nullptr when none.
QLabel *captionOf(QWidget *field, const QList<QLabel *> &labels)
{
    // Both rectangles are mapped into the same window's coordinates so that field and label
    // positions can be compared even when their parents differ.
    QWidget *window = field->window();
    const QRect place(field->mapTo(window, QPoint(0, 0)), field->size());
    // Caps the band at 44 px so a tall multi-line field only matches a caption level with its
    // first line.
    const QRect firstLine(place.left(), place.top(), place.width(), qMin(place.height(), 44));
    for (QLabel *label : labels) {
        const QRect caption(label->mapTo(window, QPoint(0, 0)), label->size());
        // A label qualifies if its right edge is at most 2 px past the field's left edge and its
        // vertical centre lies in the band. The x is fixed at the band's centre, so only y is
        // tested. For a field at (100,200) sized 200×120, a label ending at x=95 matches when its
        // centre y is 220 but not when it is 250. The first match in label order wins.
        if (caption.right() <= place.left() + 2 && firstLine.contains(QPoint(firstLine.center().x(), caption.center().y())))
            return label;
    }
    return nullptr;
}
} // namespace

// Every field of the forms is drawn in the app's body text size, the size of the caption beside
// it, never in the desktop's smaller default font.
class TestFieldText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldsInTheirCaptionsSize_data()
    {
        // The fields column is a lower bound on how many visible fields get checked, not an exact
        // count.
        QTest::addColumn<MakeScreen>("make");
        QTest::addColumn<int>("fields");
        QTest::newRow("sign-in") << MakeScreen([] { return new LoginController; }) << 2;
        QTest::newRow("registration") << MakeScreen([] { return new RegisterController; }) << 4;
        QTest::newRow("forgotten password") << MakeScreen([] { return new ForgetPWDController; }) << 2;
        QTest::newRow("password change") << MakeScreen([] { return new My_updPWDController; }) << 3;
        QTest::newRow("nickname") << MakeScreen([] { return new My_updNickNameController; }) << 1;
        QTest::newRow("bound phone") << MakeScreen([] { return new My_updPhone2Controller; }) << 1;
        QTest::newRow("teacher application") << MakeScreen([] { return new Coop_ApplyTeacherController; }) << 10;
        QTest::newRow("card-hall application") << MakeScreen([] { return new Coop_BrandPavilionController; }) << 10;
        QTest::newRow("activity application") << MakeScreen([] { return new Coop_ActivityApplyController; }) << 5;
        QTest::newRow("agent application") << MakeScreen([] { return new Coop_AgentController; }) << 5;
    }

    void fieldsInTheirCaptionsSize()
    {
        QFETCH(MakeScreen, make);
        QFETCH(int, fields);
        TestEnvironment env(Window::defaultSize());
        ViewController *screen = make();
        env.navigation()->pushViewController(screen, false);
        // mapTo and visibility give real values only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&env.window()));

        QList<QLabel *> labels;
        for (QLabel *label : screen->view()->findChildren<QLabel *>()) {
            // Hidden or empty labels are skipped so they cannot be paired as captions.
            if (label->isVisibleTo(screen->view()) && !label->text().isEmpty())
                labels.append(label);
        }
        QList<QWidget *> shown;
        for (QLineEdit *field : screen->view()->findChildren<QLineEdit *>())
            shown.append(field);
        for (QPlainTextEdit *field : screen->view()->findChildren<QPlainTextEdit *>())
            shown.append(field);
        int checked = 0;
        for (QWidget *field : std::as_const(shown)) {
            if (!field->isVisibleTo(screen->view()))
                continue;
            // QFontInfo reports the font actually resolved, which catches a field that fell back
            // to a smaller default size.
            QCOMPARE(QFontInfo(field->font()).pixelSize(), FormStyle::kBodyTextPixels);
            if (QLabel *caption = captionOf(field, labels))
                QCOMPARE(QFontInfo(caption->font()).pixelSize(), QFontInfo(field->font()).pixelSize());
            ++checked;
        }
        // Stops the test from passing with nothing checked when fields are hidden, and prints how
        // many were checked on failure.
        QVERIFY2(checked >= fields, qPrintable(QString::number(checked)));
    }
};

QTEST_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
