// SPDX-License-Identifier: MIT
// The real application object: start-up, every way out, and F1.
#include "GuiTest.h"
#include "Quorvel.h"
#include "QuorvelDlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

extern CPropagationApp theApp;

namespace {

// Notes whether the application had a main window when a dialog was first shown.
class ShowWatcher : public QObject {
public:
    bool shown = false;
    CWnd* mainWndAtShow = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown && qobject_cast<QDialog*>(watched)) {
            shown = true;
            mainWndAtShow = theApp.m_pMainWnd;
        }
        return false;
    }
};

// Runs InitInstance; once the main dialog is up, hands it to `act`.
BOOL runApplication(const std::function<void(CWnd&)>& act, ShowWatcher* watcher = nullptr) {
    if (watcher)
        qApp->installEventFilter(watcher);
    QTimer::singleShot(0, [&act] {
        ASSERT_NE(theApp.m_pMainWnd, nullptr);
        QWidget* window = theApp.m_pMainWnd->widget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        act(*theApp.m_pMainWnd);
    });
    const BOOL result = theApp.InitInstance();
    if (watcher)
        qApp->removeEventFilter(watcher);
    return result;
}

struct Way {
    const char* name;
    std::function<void(CWnd&)> close;
};

class Closing : public testing::TestWithParam<Way> {};

TEST_P(Closing, EveryWayEndsTheProgramAlike) {
    ShowWatcher watcher;
    EXPECT_EQ(runApplication(GetParam().close, &watcher), FALSE);
    EXPECT_TRUE(watcher.shown);
    EXPECT_NE(watcher.mainWndAtShow, nullptr); // the main window before it was shown
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);     // and no dangling pointer afterwards
    EXPECT_EQ(QApplication::topLevelWidgets().count(QApplication::activeModalWidget()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Closing,
    testing::Values(
        Way{"escape", [](CWnd&) { pressKey(Qt::Key_Escape); }},
        Way{"close_button",
            [](CWnd& w) { QTest::mouseClick(qobject_cast<QPushButton*>(w.controlWidget(IDOK)), Qt::LeftButton); }},
        Way{"close_box", [](CWnd& w) { w.widget()->close(); }},
        Way{"system_menu_close", [](CWnd& w) { w.GetSystemMenu(FALSE)->menu().actions().front()->trigger(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Help, F1ReachesTheFrameworkHelpWhichNamesTheMissingFile) {
    MessageBoxWatcher boxes;
    runApplication([](CWnd&) {
        pressKey(Qt::Key_F1);
        pressKey(Qt::Key_Escape);
    });
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "app_test");
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(boxes.seen()[0].text.contains(QApplication::applicationDirPath() + "/app_test.HLP"))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Help is not available"));
}

} // namespace
