// SPDX-License-Identifier: MIT
#include "DialogFields.h"
#include "GuiTest.h"
#include "Propagation.h"
#include "QuorvelDlg.h"
#include "Resources.h"
#include "WinApp.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The application object of these tests; it counts the help commands that reach it.
class CTestApp : public CWinApp {
public:
    // The constructor runs during static initialisation, so the resource module is set before a
    // fixture builds its dialog.
    CTestApp() { AfxSetResourceModule(QuorvelResources()); }
    int m_nHelpCommands = 0;
    void OnTestHelp() { ++m_nHelpCommands; }
    DECLARE_MESSAGE_MAP()
};

// ID_HELP reaches OnTestHelp only when a command is routed as far as the application object, which
// is what the F1 test relies on.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_HELP, OnTestHelp)
END_MESSAGE_MAP()

CTestApp theTestApp;

// GoogleTest builds a new fixture for each test, so dialog state does not carry over. theTestApp
// is shared by the tests, however, and its help counter keeps its value between them.
class DialogTest : public testing::Test {
protected:
    // The global application object borrows a pointer to a member of this fixture. TearDown clears
    // it before dlg is destroyed, since it would dangle from then on.
    void SetUp() override { theTestApp.m_pMainWnd = &dlg; }
    void TearDown() override { theTestApp.m_pMainWnd = nullptr; }

    // The cast gives null for an id whose control is missing or of another class. The tests use
    // the result unchecked, so a wrong id ends in a crash and not in a failed expectation.
    QLineEdit* field(int id) const { return qobject_cast<QLineEdit*>(dlg.controlWidget(id)); }
    QPlainTextEdit* resultBox() const { return qobject_cast<QPlainTextEdit*>(dlg.controlWidget(IDC_RESULT)); }
    QPushButton* button(int id) const { return qobject_cast<QPushButton*>(dlg.controlWidget(id)); }
    // Compares the application's focus widget with the two buttons and the result box, then with
    // the number fields. The result is 0 when the focus lies on none of them.
    int focusedId() const {
        for (int id : {IDC_CALCULATE, IDOK, IDC_RESULT})
            if (dlg.controlWidget(id) == QApplication::focusWidget())
                return id;
        for (const NumberField& b : kNumberFields)
            if (dlg.controlWidget(b.id) == QApplication::focusWidget())
                return b.id;
        return 0;
    }
    // Clicks into a field and types over its text, as a user does.
    void typeInto(int id, const QString& text) {
        // The click moves the focus as well, so keys pressed afterwards start from this field.
        // Delete empties the field before typing, which lets an empty text leave it blank.
        QLineEdit* edit = field(id);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    CPropagationDlg dlg;
};

TEST_F(DialogTest, StartsWithZerosFocusOnCalculateCentredWithAboutItem) {
    runModal(dlg, [&] {
        for (const NumberField& b : kNumberFields)
            EXPECT_EQ(field(b.id)->text(), "0") << b.id;
        EXPECT_TRUE(resultBox()->toPlainText().isEmpty());
        EXPECT_EQ(focusedId(), IDC_CALCULATE);
        EXPECT_TRUE(button(IDC_CALCULATE)->isDefault());
        EXPECT_FALSE(button(IDOK)->isDefault());

        QWidget* window = dlg.widget();
        EXPECT_EQ(window->windowTitle(), "Quorvel");
        const QRect area = window->screen()->availableGeometry();
        // The frame (here without a window manager, the window itself) is centred with halves
        // that truncate; the main window is a normal top-level window, not a dialog.
        const QRect frame = window->frameGeometry();
        EXPECT_EQ(frame.x(), (2 * area.x() + area.width()) / 2 - frame.width() / 2);
        // Each half is truncated on its own, which matters for odd sizes. With an area at 0 of
        // height 600 and a frame 489 high, 300 - 244 gives 56, while halving the difference of 111
        // would give 55.
        EXPECT_EQ(frame.y(), (2 * area.y() + area.height()) / 2 - frame.height() / 2);
        EXPECT_EQ(window->windowType(), Qt::Window);
        EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());

        const QList<QAction*> items = dlg.GetSystemMenu(FALSE)->menu().actions();
        // The separator is looked up two places from the end, so the size has to be checked first.
        // A failed ASSERT leaves only this lambda.
        ASSERT_GE(items.size(), 3);
        EXPECT_TRUE(items[items.size() - 2]->isSeparator());
        EXPECT_EQ(items.back()->text(), "&About Quorvel...");
        EXPECT_NE(dlg.GetIcon(TRUE), nullptr);
        EXPECT_EQ(dlg.GetIcon(TRUE), dlg.GetIcon(FALSE));
        EXPECT_FALSE(window->windowIcon().isNull());
    });
}

TEST_F(DialogTest, TypedObservationsGiveTheCoreReportAndKeepDegrees) {
    ObservationSet set;
    // The entries stand in the order of valueIds and sigmaIds below, and the three arrays must be
    // changed together. Entries 3 to 5 are the angles Oo, Po and Ko, given in degrees as the user
    // types them.
    set.values = {10, 20, 300, 1.5f, -2, 45, 12, -3, 800, 0.1f, 0.2f, -0.3f, 0.05f, 0.02f, -0.01f};
    set.sigmas = {0.05f, 0.05f, 0.1f,  0.005f, 0.005f, 0.01f,  0.002f, 0.002f,
                  0.02f, 0.01f, 0.01f, 0.01f,  0.003f, 0.003f, 0.003f};
    const int valueIds[15] = {IDC_VALUE_Xo, IDC_VALUE_Yo, IDC_VALUE_Zo, IDC_VALUE_Oo, IDC_VALUE_Po,
                              IDC_VALUE_Ko, IDC_VALUE_A,  IDC_VALUE_B,  IDC_VALUE_D,  IDC_VALUE_OX,
                              IDC_VALUE_OY, IDC_VALUE_OZ, IDC_VALUE_OO, IDC_VALUE_OP, IDC_VALUE_OK};
    const int sigmaIds[15] = {IDC_SIGMA_Xo, IDC_SIGMA_Yo, IDC_SIGMA_Zo, IDC_SIGMA_Oo, IDC_SIGMA_Po,
                              IDC_SIGMA_Ko, IDC_SIGMA_A,  IDC_SIGMA_B,  IDC_SIGMA_D,  IDC_SIGMA_OX,
                              IDC_SIGMA_OY, IDC_SIGMA_OZ, IDC_SIGMA_OO, IDC_SIGMA_OP, IDC_SIGMA_OK};
    // The expected text comes straight from the calculation code, so this test checks the way from
    // the fields to the report and back, not the arithmetic itself.
    const std::string expected = FormatReport(PropagateErrors(set));
    runModal(dlg, [&] {
        for (int i = 0; i < 15; ++i) {
            // QString::number writes six significant digits, which is enough for these values:
            // 0.05f becomes "0.05", whose nearest float is 0.05f again. Both sides therefore start
            // from equal input.
            typeInto(valueIds[i], QString::number(set.values[i]));
            typeInto(sigmaIds[i], QString::number(set.sigmas[i]));
        }
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        EXPECT_EQ(dlg.m_strResult.str(), expected);
        // QPlainTextEdit returns its text with "\n" alone, while m_strResult holds "\r\n".
        EXPECT_EQ(resultBox()->toPlainText(), QString::fromStdString(expected).replace("\r\n", "\n"));
        EXPECT_EQ(resultBox()->document()->blockCount(), 14); // 13 lines and the empty one after the last break
        EXPECT_EQ(field(IDC_VALUE_Ko)->text(), "45");         // still degrees
        EXPECT_EQ(dlg.m_fKo, 45.0f);
        // The same fields give the same report again.
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        EXPECT_EQ(dlg.m_strResult.str(), expected);
    });
}

TEST_F(DialogTest, EnterCalculatesInAFieldAddsALineInTheResultBoxAndPressesAFocusedButton) {
    const INT_PTR result = runModal(dlg, [&] {
        typeInto(IDC_VALUE_D, "1000");
        typeInto(IDC_SIGMA_Oo, "0.01");
        // The focus is still in the field typed into last, so Return has to act on the default
        // button, "Calculate".
        pressKey(Qt::Key_Return);
        // The sigma of 0.01 degrees is 0.000174533 radians, and times the distance of 1000 this
        // gives 0.174533. The other fields are 0 and add nothing.
        EXPECT_NE(dlg.m_strResult.str().find("Sigma(Y): 0.174533\r\n"), std::string::npos) << dlg.m_strResult.str();

        QPlainTextEdit* box = resultBox();
        box->setFocus();
        // With the cursor at the end, Return adds its empty line after the report, where the check
        // for two line breaks in a row finds it.
        box->moveCursor(QTextCursor::End);
        const int blocks = box->document()->blockCount();
        pressKey(Qt::Key_Return);
        EXPECT_EQ(box->document()->blockCount(), blocks + 1);
        EXPECT_TRUE(dlg.widget()->isVisible());

        // A focused button takes Return in place of the default one, so this press ends the modal
        // run with IDOK.
        button(IDOK)->setFocus();
        pressKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_fD, 1000.0f);
    // The report ends in a line break and the typed one follows it directly.
    EXPECT_NE(dlg.m_strResult.str().find("\r\n\r\n"), std::string::npos); // the box was read on Close
}

TEST_F(DialogTest, EscapeFromTheResultBoxCancelsWithoutReading) {
    MessageBoxWatcher boxes;
    const INT_PTR result = runModal(dlg, [&] {
        // This text would raise a warning if Cancel read the fields, so the empty list of boxes
        // shows that nothing was read.
        field(IDC_VALUE_Xo)->setText("not a number");
        resultBox()->setFocus();
        pressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(DialogTest, CloseBoxAndAltF4EndInCancel) {
    // The two ways out are tried on the same dialog object, which also shows that it can be run
    // again after it has ended.
    EXPECT_EQ(runModal(dlg, [&] { dlg.widget()->close(); }), IDCANCEL);
    EXPECT_EQ(runModal(dlg, [&] { dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }), IDCANCEL);
}

TEST_F(DialogTest, InvalidFieldUnderCalculateWarnsOnceThenRestoresTheFieldAndUsesItsOldValue) {
    MessageBoxWatcher boxes;
    runModal(dlg, [&] {
        typeInto(IDC_VALUE_D, "1000");
        typeInto(IDC_SIGMA_Oo, "0.01");
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        // Kept for comparison: after the refused input, the calculation must run on the old values
        // and give this same report.
        const std::string before = dlg.m_strResult.str();

        // A number followed by other characters is refused as a whole; the leading 12 is not
        // taken.
        typeInto(IDC_VALUE_D, "12abc");
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Please enter a number.");
        EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.seen()[0].title.toStdString(), theTestApp.appTitle());
        EXPECT_EQ(boxes.seen()[0].parent, dlg.widget());
        EXPECT_EQ(dlg.m_fD, 1000.0f);
        EXPECT_EQ(dlg.m_strResult.str(), before);
        EXPECT_EQ(field(IDC_VALUE_D)->text(), "1000"); // the full write put the old value back
        EXPECT_EQ(dlg.widget()->focusWidget(), field(IDC_VALUE_D));
    });
}

TEST_F(DialogTest, InvalidFieldIsFocusedAndSelectedAndCloseKeepsTheDialogOpen) {
    MessageBoxWatcher boxes;
    const INT_PTR result = runModal(dlg, [&] {
        // A comma is not accepted as the decimal separator.
        typeInto(IDC_SIGMA_B, "1,5");
        QTest::mouseClick(button(IDOK), Qt::LeftButton);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_TRUE(dlg.widget()->isVisible());
        EXPECT_EQ(dlg.widget()->focusWidget(), field(IDC_SIGMA_B));
        // The whole text is selected, so the next key typed replaces it.
        EXPECT_EQ(field(IDC_SIGMA_B)->selectedText(), "1,5");
        // Escape is needed to end the run, because the field is still invalid and Close would be
        // refused again.
        pressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes.seen().size(), 1u); // Esc reads nothing
}

TEST_F(DialogTest, FirstInvalidFieldInExchangeOrderWinsAndNothingChanges) {
    MessageBoxWatcher boxes;
    runModal(dlg, [&] {
        typeInto(IDC_VALUE_Xo, "x");
        // Empty text counts as invalid too. This field is filled after IDC_VALUE_Xo but comes
        // before it in the exchange order, so it must be the one reported.
        typeInto(IDC_SIGMA_OO, "");
        typeInto(IDC_VALUE_Yo, "7");
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        EXPECT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(dlg.widget()->focusWidget(), field(IDC_SIGMA_OO));
        // The 7 is valid, but the read stopped before reaching its field, so the member keeps its
        // starting value.
        EXPECT_EQ(dlg.m_fYo, 0.0f);
    });
}

// DoDataExchange is the classic list of DDX_Text lines; its order and bindings must be
// those of the field table: each field shows its own member, and a read stops at an invalid
// field with exactly the members before it in the table updated.
TEST_F(DialogTest, DataExchangeFollowsTheFieldTable) {
    MessageBoxWatcher boxes;
    // A marker that must survive to the end: the result box is read after the number fields, so a
    // read that stops at one of them leaves it alone.
    dlg.m_strResult = "old";
    runModal(dlg, [&] {
        // Each member gets its own number, from 1 upwards, so two swapped bindings show up as
        // wrong texts and none can pass by still holding 0.
        for (std::size_t i = 0; i < kNumberFields.size(); ++i)
            dlg.*kNumberFields[i].member = static_cast<float>(i + 1);
        dlg.UpdateData(FALSE);
        for (std::size_t i = 0; i < kNumberFields.size(); ++i)
            EXPECT_EQ(field(kNumberFields[i].id)->text(), QString::number(i + 1)) << "field " << i;
        for (std::size_t bad = 0; bad < kNumberFields.size(); ++bad) {
            for (const NumberField& b : kNumberFields) {
                // Members start at 0 and fields at "5", so a member equal to 5 has been read in
                // this pass. With bad at 2, members 0 and 1 become 5 and the others stay 0; with
                // bad at 0, none changes.
                dlg.*b.member = 0;
                field(b.id)->setText("5");
            }
            field(kNumberFields[bad].id)->setText("-0"); // refused by the number rules
            resultBox()->setPlainText("typed");
            EXPECT_FALSE(dlg.UpdateData(TRUE));
            for (std::size_t i = 0; i < kNumberFields.size(); ++i)
                EXPECT_EQ(dlg.*kNumberFields[i].member, i < bad ? 5.0f : 0.0f)
                    << "invalid field " << bad << ", member " << i;
        }
    });
    // One warning for each pass, so a read does not go on to complain about later fields.
    EXPECT_EQ(boxes.seen().size(), kNumberFields.size());
    EXPECT_EQ(dlg.m_strResult.str(), "old");
}

TEST_F(DialogTest, FullReadTakesTheResultBoxTextWithWindowsLineBreaks) {
    runModal(dlg, [&] {
        resultBox()->setPlainText("first\nsecond");
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.m_strResult.str(), "first\r\nsecond");
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the report begins with "[Result]".
        EXPECT_EQ(dlg.m_strResult.str().rfind("[Result]", 0), 0u); // typed text replaced by the report
    });
}

TEST_F(DialogTest, FieldsAreRewrittenToSixSignificantDigits) {
    runModal(dlg, [&] {
        typeInto(IDC_VALUE_D, "1234.56789");
        typeInto(IDC_VALUE_Xo, "1000000");
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        EXPECT_EQ(field(IDC_VALUE_D)->text(), "1234.57");
        // A value with seven digits before the point does not fit six significant digits and goes
        // to exponent form. The exponent has three digits here, where QString::number would write
        // "1e+06".
        EXPECT_EQ(field(IDC_VALUE_Xo)->text(), "1e+006");
        // Writing the fields back rounds only their text; the member keeps the value it was read
        // with until the next read.
        EXPECT_EQ(dlg.m_fD, 1234.56789f);
        QTest::mouseClick(button(IDC_CALCULATE), Qt::LeftButton);
        EXPECT_EQ(dlg.m_fD, 1234.57f); // the next read takes the rounded text
    });
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTemplate) {
    // The 33 stops are the two buttons, the 30 number fields and the result box. Each row of
    // values is followed by its row of sigmas.
    const int order[33] = {IDC_CALCULATE, IDOK,         IDC_VALUE_Xo, IDC_VALUE_Yo, IDC_VALUE_Zo, IDC_SIGMA_Xo,
                           IDC_SIGMA_Yo,  IDC_SIGMA_Zo, IDC_VALUE_Oo, IDC_VALUE_Po, IDC_VALUE_Ko, IDC_SIGMA_Oo,
                           IDC_SIGMA_Po,  IDC_SIGMA_Ko, IDC_VALUE_A,  IDC_VALUE_B,  IDC_SIGMA_A,  IDC_SIGMA_B,
                           IDC_VALUE_D,   IDC_SIGMA_D,  IDC_VALUE_OX, IDC_VALUE_OY, IDC_VALUE_OZ, IDC_SIGMA_OX,
                           IDC_SIGMA_OY,  IDC_SIGMA_OZ, IDC_VALUE_OO, IDC_VALUE_OP, IDC_VALUE_OK, IDC_SIGMA_OO,
                           IDC_SIGMA_OP,  IDC_SIGMA_OK, IDC_RESULT};
    runModal(dlg, [&] {
        // The last Tab is pressed inside the result box, so it must move the focus on and not
        // insert a tab character.
        for (int i = 0; i < 33; ++i) {
            EXPECT_EQ(focusedId(), order[i]) << "stop " << i;
            pressKey(Qt::Key_Tab);
        }
        EXPECT_EQ(focusedId(), IDC_CALCULATE); // round again
        // Qt reports Shift+Tab as a key of its own, Key_Backtab.
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusedId(), IDC_RESULT);
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusedId(), IDC_SIGMA_OK);
    });
}

TEST_F(DialogTest, LayoutFollowsTheTemplate) {
    runModal(dlg, [&] {
        QWidget* window = dlg.widget();
        // Every number field takes a click at its centre, although group boxes overlap it.
        for (const NumberField& b : kNumberFields) {
            // childAt returns the topmost child at a point, so a group box stacked above the field
            // would be found in its place and would take the click.
            QLineEdit* edit = field(b.id);
            EXPECT_EQ(window->childAt(edit->geometry().center()), edit) << b.id;
        }
        // No label is clipped.
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
        // Columns line up as the template places them: fields at x 25/95/165/235 dialog units.
        EXPECT_EQ(field(IDC_VALUE_Xo)->x(), field(IDC_VALUE_A)->x());
        EXPECT_EQ(field(IDC_SIGMA_OX)->x(), field(IDC_SIGMA_D)->x());
        EXPECT_EQ(field(IDC_VALUE_Xo)->y(), field(IDC_VALUE_OX)->y());
        EXPECT_EQ(window->findChildren<QGroupBox*>().size(), 6);
        // The pixel sizes below follow from the metrics of this font, so another family would
        // change them.
        EXPECT_EQ(QFontInfo(window->font()).family(), "DejaVu Sans"); // installed, named, never a fallback
        EXPECT_EQ(window->width(), 574);                              // 287 dialog units at 8 pixels per 4 units
        // 301 * 13 / 8 is 489.125, of which the whole pixels count.
        EXPECT_EQ(window->height(), 489);                             // 301 dialog units at 13 pixels per 8 units
        EXPECT_EQ(resultBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(resultBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(resultBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_FALSE(resultBox()->isReadOnly());
    });
}

TEST_F(DialogTest, AboutItemOpensTheAboutBoxAlsoWithLowBitsSet) {
    // Windows uses the low four bits of a WM_SYSCOMMAND parameter itself, so they must be masked
    // off before comparing: 0x0013 becomes 0x0010.
    for (UINT command : {UINT{IDM_SYS_ABOUT}, UINT{0x0013}}) {
        QString caption, label;
        QWidget* owner = nullptr;
        QRect aboutFrame, ownerFrame;
        Qt::WindowType type = Qt::Widget;
        bool ownerActiveAfter = false;
        theTestApp.m_pMainWnd = &dlg; // each run of the main window ends its being the main window
        runModal(dlg, [&] {
            // SendMessage returns only after the modal about box has closed, so the code that
            // inspects and closes it has to be queued beforehand. It then runs in the event loop
            // of that box.
            QTimer::singleShot(0, [&] {
                QWidget* about = QApplication::activeModalWidget();
                ASSERT_NE(about, nullptr);
                caption = about->windowTitle();
                owner = about->parentWidget();
                type = about->windowType();
                aboutFrame = about->frameGeometry();
                ownerFrame = dlg.widget()->frameGeometry();
                for (QLabel* l : about->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        label = l->text();
                QTest::keyClick(about, Qt::Key_Return); // OK is its default button
            });
            dlg.SendMessage(WM_SYSCOMMAND, command);
            EXPECT_TRUE(dlg.widget()->isVisible());
            // Activation of the owner arrives through the event queue, so pending events are
            // handled before the active window is read.
            QApplication::processEvents();
            ownerActiveAfter = QApplication::activeWindow() == dlg.widget();
        });
        EXPECT_EQ(caption, "About Quorvel") << command;
        EXPECT_EQ(label, "Quorvel Version 1.0");
        EXPECT_NE(owner, nullptr);
        EXPECT_EQ(type, Qt::Dialog);
        // Centred over its owner's frame, and the owner is active again once it closes.
        EXPECT_EQ(aboutFrame.x(), (2 * ownerFrame.x() + ownerFrame.width()) / 2 - aboutFrame.width() / 2);
        EXPECT_EQ(aboutFrame.y(), (2 * ownerFrame.y() + ownerFrame.height()) / 2 - aboutFrame.height() / 2);
        EXPECT_TRUE(ownerActiveAfter);
    }
}

TEST_F(DialogTest, AboutMenuItemIsReachedThroughTheSystemMenu) {
    bool opened = false;
    runModal(dlg, [&] {
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            // The flag is set only for the right caption, but whatever modal window is found gets
            // Escape, so that trigger() below can return.
            opened = about && about->windowTitle() == "About Quorvel";
            if (about)
                QTest::keyClick(about, Qt::Key_Escape);
        });
        dlg.GetSystemMenu(FALSE)->menu().actions().back()->trigger();
    });
    EXPECT_TRUE(opened);
}

TEST_F(DialogTest, SystemMenuOpensFromTheBackgroundAndAltSpace) {
    int popups = 0;
    QStringList lastItems;
    // Must be called before the action that opens a menu, since an open popup may hold control
    // until it is closed. When the timer finds no menu, the count stays as it is and the final
    // check fails.
    auto closePopupSoon = [&] {
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++popups;
                lastItems.clear();
                for (QAction* a : menu->actions())
                    lastItems << a->text();
                menu->close();
            }
        });
    };
    runModal(dlg, [&] {
        QWidget* window = dlg.widget();
        closePopupSoon();
        // The event carries the same point in window and in screen coordinates, and (3, 3) lies in
        // the corner, on the bare background.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 3), window->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(window, &click); // a right-click outside every control
        closePopupSoon();
        pressKey(Qt::Key_Space, Qt::AltModifier); // the focus is on "Calculate", which must not take it
    });
    EXPECT_EQ(popups, 2);
    // An empty result shows that the Space of Alt+Space did not press the focused button.
    EXPECT_TRUE(dlg.m_strResult.IsEmpty());
    // The tab character separates an item's text from the shortcut shown beside it, and the empty
    // entry is the separator.
    EXPECT_EQ(lastItems, (QStringList{"&Close\tAlt+F4", "", "&About Quorvel..."}));
}

TEST_F(DialogTest, F1GoesOnToTheApplicationObject) {
    // The counter belongs to the shared application object, so the test compares with its earlier
    // value and not with 0.
    const int before = theTestApp.m_nHelpCommands;
    runModal(dlg, [&] {
        typeInto(IDC_VALUE_Xo, "3");
        // The focus is in an edit field here, so the key has to get past the control and the
        // dialog to be counted.
        pressKey(Qt::Key_F1);
        pressKey(Qt::Key_F1, Qt::ShiftModifier); // not help
    });
    EXPECT_EQ(theTestApp.m_nHelpCommands, before + 1);
}

TEST_F(DialogTest, QueryDragIconAnswersTheDialogIcon) {
    // The message returns the icon handle as an integer, hence the cast back before comparing.
    runModal(dlg, [&] { EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.GetIcon(TRUE)); });
}

} // namespace
