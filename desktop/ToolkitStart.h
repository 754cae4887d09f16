// SPDX-License-Identifier: MIT
// While the toolkit starts (the QApplication is made): its complaints about the display give way
// to one line naming the program, and a start that cannot open a window ends with status 1
// rather than an abort. The toolkit's own message handler is back when this goes.
#pragma once

class ToolkitStart {
public:
    explicit ToolkitStart(const char* program);
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;
};
