// SPDX-License-Identifier: MIT
#include "Console.h"

#include <cerrno>
#include <unistd.h>

Console Console::process() {
    Console c;
    c.writeError = [](std::string_view text) {
        while (!text.empty()) { // a failing standard error has nowhere left to say so
            const ssize_t n = ::write(2, text.data(), text.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    c.errorIsTerminal = isatty(2) != 0;
    return c;
}
