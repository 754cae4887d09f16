// SPDX-License-Identifier: MIT
#include "ToolkitStart.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// A message handler is a plain function: what it needs is here, for one start at a time.
QtMessageHandler g_toolkitMessages = nullptr;
const char* g_program = "";

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // A display that is named but does not answer is not the same fault as none at all.
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (x && *x)
            std::fprintf(stderr, "%s: cannot open a window: cannot connect to the display \"%s\"\n", g_program, x);
        else if (wayland && *wayland)
            std::fprintf(stderr, "%s: cannot open a window: cannot connect to the Wayland display \"%s\"\n", g_program,
                         wayland);
        else
            std::fprintf(stderr, "%s: cannot open a window: no display is available (DISPLAY or WAYLAND_DISPLAY)\n",
                         g_program);
        std::_Exit(1);
    }
    if (context.category && std::string_view(context.category).starts_with("qt.qpa"))
        return;
    if (g_toolkitMessages)
        g_toolkitMessages(type, context, message);
}

} // namespace

ToolkitStart::ToolkitStart(const char* program) {
    g_program = program;
    g_toolkitMessages = qInstallMessageHandler(startupMessages);
}

ToolkitStart::~ToolkitStart() { qInstallMessageHandler(g_toolkitMessages); }
