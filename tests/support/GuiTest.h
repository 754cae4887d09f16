// SPDX-License-Identifier: MIT
// Helpers for tests that run real dialogs headless.
#pragma once

#include "Dialog.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Runs dlg.DoModal() and, once its window is up and active, the body. A watchdog fails
// the test and closes every modal window if the dialog is still open after the timeout.
INT_PTR runModal(CDialog& dlg, const std::function<void()>& body, int timeoutMs = 15000);

// Sends a key press and release to whatever has the keyboard focus, as a user's key would.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// While it lives, answers every message box with its default button and records it.
class MessageBoxWatcher {
public:
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon;
        QWidget* parent;
    };
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    const std::vector<Seen>& seen() const { return m_seen; }

private:
    std::vector<Seen> m_seen;
    std::unique_ptr<QTimer> m_timer;
};
