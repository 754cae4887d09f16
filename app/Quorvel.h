// The application object.
#pragma once

#include "WinApp.h"

class CPropagationApp : public CWinApp {
public:
    CPropagationApp();
    ~CPropagationApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
