/*
 * Tests EMTextView's grey placeholder, which is drawn as the view's own content. toPlainText
 * therefore shows the hint, while text() reports only what the member entered. For each test, init
 * builds a form holding the view and a QLineEdit, shows and activates it, and leaves focus on the
 * line edit. beginEditing and endEditing then move focus into and out of the view with a mouse
 * reason, as a tap would. Checks compare toPlainText, text(), displayedColor and
 * isShowingPlaceholder before, during and after editing.
 */
#include "core/AppColours.h"
#include "core/EMTextView.h"
#include "tests/support/TestEnvironment.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The grey placeholder of the text view: when it shows, what `text` reads, and which colour
// the member's own text keeps.
class TestEMTextView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    QWidget *form = nullptr;
    EMTextView *view = nullptr;
    QLineEdit *other = nullptr;

    // QVERIFY returns from this helper on failure, not from the calling test, so the test goes on
    // after a failed check here.
    void beginEditing()
    {
        view->setFocus(Qt::MouseFocusReason);
        QVERIFY(view->hasFocus());
    }
    void endEditing()
    {
        other->setFocus(Qt::MouseFocusReason);
        QVERIFY(!view->hasFocus());
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        view = new EMTextView(form);
        other = new QLineEdit(form);
        layout->addWidget(view);
        layout->addWidget(other);
        form->show();
        form->activateWindow();
        // The form must be the active window before focus moves, or the hasFocus checks in the
        // helpers would fail.
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Focus starts outside the view, so a placeholder set by a test is shown at once.
        other->setFocus();
    }

    void cleanup()
    {
        delete form;
        env.reset();
    }

    void placeholderShownGreyAndReadsEmpty()
    {
        view->setPlaceholder(QStringLiteral("群组简介"));
        // The hint is the displayed content, yet text() reads empty.
        QCOMPARE(view->toPlainText(), QStringLiteral("群组简介"));
        QCOMPARE(view->displayedColor(), AppColours::secondaryText());
        QVERIFY(view->isShowingPlaceholder());
        QCOMPARE(view->text(), QString());
    }

    void editingClearsAndEmptyEndBringsItBack()
    {
        view->setPlaceholder(QStringLiteral("群组简介"));
        beginEditing();
        QCOMPARE(view->toPlainText(), QString());
        // Once editing starts the hint is cleared and the content colour is black, not the
        // placeholder grey.
        QCOMPARE(view->displayedColor(), QColor(Qt::black));
        QTest::keyClicks(view, QStringLiteral("abc"));
        QCOMPARE(view->text(), QStringLiteral("abc"));
        // The content is emptied before focus leaves, so ending the edit with nothing typed brings
        // the hint back.
        view->clear();
        endEditing();
        QVERIFY(view->isShowingPlaceholder());
        QCOMPARE(view->text(), QString());
    }

    void setText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text replaces") << QStringLiteral("new") << QStringLiteral("new");
        QTest::newRow("empty changes nothing") << QString() << QStringLiteral("old");
        QTest::newRow("null changes nothing") << QString() << QStringLiteral("old");
    }

    // After "old" is set, an empty value leaves "old" in place. The colour stays black because
    // real text, not the hint, is shown.
    void setText()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        view->setPlaceholder(QStringLiteral("hint"));
        view->setText(QStringLiteral("old"));
        view->setText(given);
        QCOMPARE(view->text(), expected);
        QCOMPARE(view->displayedColor(), QColor(Qt::black));
    }

    // An empty setText on a view still showing its hint leaves the hint in place.
    void emptyTextKeepsPlaceholder()
    {
        view->setPlaceholder(QStringLiteral("hint"));
        view->setText(QString());
        QVERIFY(view->isShowingPlaceholder());
    }

    void contentColourSurvivesEndOfEditing()
    {
        // A colour given by setTextColor must come back when editing ends, rather than being
        // replaced by black or grey.
        view->setTextColor(Qt::red);
        beginEditing();
        QTest::keyClicks(view, QStringLiteral("x"));
        endEditing();
        QCOMPARE(view->displayedColor(), QColor(Qt::red));
        QCOMPARE(view->text(), QStringLiteral("x"));
    }

    // Text typed equal to the hint still counts as the member's. text() returns it, the view is
    // not marked as showing the placeholder, and focusing again does not clear it.
    void typedTextEqualToPlaceholderIsTheMembers()
    {
        view->setPlaceholder(QStringLiteral("hint"));
        beginEditing();
        QTest::keyClicks(view, QStringLiteral("hint"));
        endEditing();
        QCOMPARE(view->text(), QStringLiteral("hint"));
        QVERIFY(!view->isShowingPlaceholder());
        // Editing it again keeps it.
        beginEditing();
        QCOMPARE(view->toPlainText(), QStringLiteral("hint"));
    }

    void styleSheetKeepsThePlaceholder_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("page");
        QTest::newRow("its own") << QStringLiteral("QPlainTextEdit { border: 1px solid grey; background: white; }") << QString();
        QTest::newRow("the page's") << QString() << QStringLiteral("#page { background: #ececec; }");
        QTest::newRow("both") << QStringLiteral("background: white; font-size: 16px; border: none;")
                              << QStringLiteral("#page { background: #ececec; }");
    }

    // Style sheets of the view or of its page, set before or after the placeholder, and the page
    // shown, leave the hint grey and a hint: the first tap clears it.
    void styleSheetKeepsThePlaceholder()
    {
        QFETCH(QString, own);
        QFETCH(QString, page);
        // The page lives on the stack and owns its children, so all of it goes when the test
        // returns.
        QWidget sheet;
        sheet.setObjectName(QStringLiteral("page"));
        sheet.setStyleSheet(page);
        auto *layout = new QVBoxLayout(&sheet);
        auto *styled = new EMTextView(&sheet);
        auto *next = new QLineEdit(&sheet);
        layout->addWidget(styled);
        layout->addWidget(next);
        styled->setStyleSheet(own);
        // The font is changed after the style sheet and before the placeholder, so these style
        // steps come in varied order around it.
        styled->setFont(QFont(styled->font().family(), 14));
        styled->setPlaceholder(QStringLiteral("群组简介"));
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // A string different from the first one is set after the page is shown, so the sheet is
        // applied anew over the already-shown hint.
        styled->setStyleSheet(own + QStringLiteral(" "));
        QCOMPARE(styled->displayedColor(), AppColours::secondaryText());
        QVERIFY(styled->isShowingPlaceholder());
        // A click on the viewport, where a tap lands, must give focus and clear the hint.
        QTest::mouseClick(styled->viewport(), Qt::LeftButton);
        QVERIFY(styled->hasFocus());
        QCOMPARE(styled->toPlainText(), QString());
        QTest::keyClicks(styled, QStringLiteral("ab"));
        next->setFocus(Qt::MouseFocusReason);
        QCOMPARE(styled->text(), QStringLiteral("ab"));
    }

    // A placeholder recoloured while shown stays a placeholder, never the member's text.
    void placeholderColourChangedWhileShown()
    {
        view->setPlaceholder(QStringLiteral("hint"));
        // Recolouring while the hint is shown changes the displayed colour. The hint still is not
        // taken for the member's text.
        view->setPlaceholderColor(Qt::blue);
        QCOMPARE(view->displayedColor(), QColor(Qt::blue));
        QCOMPARE(view->text(), QString());
        beginEditing();
        QCOMPARE(view->toPlainText(), QString());
        endEditing();
        QVERIFY(view->isShowingPlaceholder());
    }
};

QTEST_MAIN(TestEMTextView)
#include "tst_emtextview.moc"
