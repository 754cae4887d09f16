// SPDX-License-Identifier: MIT
#include "GuiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closes whatever modal window is open, innermost first.
void closeAllModal() {
    for (int guard = 0; guard < 10; ++guard) {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        modal->done(QDialog::Rejected);
    }
}

} // namespace

INT_PTR runModal(CDialog& dlg, const std::function<void()>& body, int timeoutMs) {
    bool finished = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&finished] {
        if (!finished) {
            ADD_FAILURE() << "dialog still open at the watchdog's timeout";
            closeAllModal();
        }
    });
    watchdog.start(timeoutMs);
    QTimer::singleShot(0, [&dlg, &body] {
        QWidget* window = dlg.widget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        body();
        if (dlg.widget() && dlg.widget()->isVisible())
            dlg.EndDialog(IDCANCEL); // the body left it open: end it, never hang
    });
    const INT_PTR result = dlg.DoModal();
    finished = true;
    return result;
}

void pressKey(int key, Qt::KeyboardModifiers modifiers) {
    // After a message box closes, the dialog is activated again a moment later.
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

MessageBoxWatcher::MessageBoxWatcher() : m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_seen.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
        box->done(QMessageBox::Ok);
    });
    m_timer->start(5);
}

MessageBoxWatcher::~MessageBoxWatcher() = default;
