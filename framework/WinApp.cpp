// SPDX-License-Identifier: MIT
#include "WinApp.h"

#include "DialogTemplate.h"
#include "IconHandle.h"
#include "ToolkitStart.h"
#include "Wnd.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {
CWinApp* theApplication = nullptr; // the one application object, set by its constructor
}

CWinApp* AfxGetApp() { return theApplication; }

const ResourceModule& CWinApp::resources() const {
    static const ResourceModule none{};
    return m_pResources ? *m_pResources : none;
}

void AfxSetResourceModule(const ResourceModule& module) {
    if (theApplication)
        theApplication->setResources(module);
}

const ResourceModule& AfxGetResourceModule() {
    static const ResourceModule none{};
    return theApplication ? theApplication->resources() : none;
}

void AfxEnableControlContainer() {
    // No dialog here hosts embedded controls; the toolkit needs no container set up.
}

CWinApp::CWinApp(const char* lpszAppName) : m_pszAppName(lpszAppName) { theApplication = this; }

CWinApp::~CWinApp() {
    if (theApplication == this)
        theApplication = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::Enable3dControlsStatic() {
    return TRUE; // every Qt style already draws sunken fields and raised buttons
}

HICON CWinApp::LoadIcon(UINT nIDResource) {
    if (auto it = m_icons.find(nIDResource); it != m_icons.end())
        return it->second.get();
    const IconResource* resource = AfxGetResourceModule().findIcon(nIDResource);
    if (!resource)
        return nullptr;
    auto handle = std::make_unique<IconHandle>();
    handle->icon = QIcon(QString::fromLatin1(resource->path.data(), static_cast<int>(resource->path.size())));
    return m_icons.emplace(nIDResource, std::move(handle)).first->second.get();
}

std::string CWinApp::appTitle() const {
    if (m_pszAppName)
        return m_pszAppName;
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

std::string CWinApp::helpFilePath() const {
    return (QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromStdString(appTitle()) +
            QLatin1String(".HLP"))
        .toStdString();
}

void CWinApp::OnHelp() {
    // There is no help engine on this platform; say so rather than doing nothing.
    const std::string path = helpFilePath();
    const std::string text = QFileInfo::exists(QString::fromStdString(path))
                                 ? "Help is not available: the help file " + path +
                                       " needs the Windows help engine, which this system does not have."
                                 : "Help is not available: the help file " + path + " was not found.";
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION);
}

int AfxMessageBox(const char* lpszText, UINT nType, UINT) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd)
        owner = AfxGetApp()->m_pMainWnd->widget();
    const QMessageBox::Icon icon = (nType & MB_ICONMASK) == MB_ICONEXCLAMATION   ? QMessageBox::Warning
                                   : (nType & MB_ICONMASK) == MB_ICONINFORMATION ? QMessageBox::Information
                                                                                 : QMessageBox::NoIcon;
    const QString title = QString::fromStdString(AfxGetApp() ? AfxGetApp()->appTitle() : std::string());
    QMessageBox box(icon, title, QString::fromUtf8(lpszText), QMessageBox::Ok, owner);
    box.exec();
    if (owner)
        owner->activateWindow(); // as the owner of a message box is when it closes
    return IDOK;
}

int AfxWinMain(int argc, char** argv) {
    // The program takes no command line: Qt sees only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    std::optional<ToolkitStart> start(std::in_place, "Quorvel");
    QApplication application(qtArgc, qtArgv);
    start.reset();
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    // Its window class is the program's own name, whatever name started it (a link, say).
    QCoreApplication::setApplicationName(QString::fromStdString(app->appTitle()));
    if (app->InitInstance())
        QApplication::exec();
    return app->ExitInstance();
}
