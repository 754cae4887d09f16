// Renders the main dialog to a PNG without a display: render_dialog OUT.png [about.png]
// Fills in a realistic airborne configuration and presses "Calculate" first.
#include "QuorvelDlg.h"
#include "WinApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

struct Field {
    int id;
    const char* text;
};

constexpr Field kExample[] = {
    {IDC_VALUE_Xo, "500000"}, {IDC_VALUE_Yo, "5400000"}, {IDC_VALUE_Zo, "1200"},  {IDC_SIGMA_Xo, "0.05"},
    {IDC_SIGMA_Yo, "0.05"},   {IDC_SIGMA_Zo, "0.08"},    {IDC_VALUE_Oo, "1.5"},   {IDC_VALUE_Po, "-0.8"},
    {IDC_VALUE_Ko, "92"},     {IDC_SIGMA_Oo, "0.005"},   {IDC_SIGMA_Po, "0.005"}, {IDC_SIGMA_Ko, "0.008"},
    {IDC_VALUE_A, "15"},      {IDC_VALUE_B, "0.5"},      {IDC_SIGMA_A, "0.001"},  {IDC_SIGMA_B, "0.001"},
    {IDC_VALUE_D, "1000"},    {IDC_SIGMA_D, "0.02"},     {IDC_VALUE_OX, "0.12"},  {IDC_VALUE_OY, "-0.35"},
    {IDC_VALUE_OZ, "0.4"},    {IDC_SIGMA_OX, "0.01"},    {IDC_SIGMA_OY, "0.01"},  {IDC_SIGMA_OZ, "0.01"},
    {IDC_VALUE_OO, "0.02"},   {IDC_VALUE_OP, "-0.01"},   {IDC_VALUE_OK, "0.05"},  {IDC_SIGMA_OO, "0.002"},
    {IDC_SIGMA_OP, "0.002"},  {IDC_SIGMA_OK, "0.003"},
};

CWinApp renderApp("Quorvel");

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [ABOUT.png]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString aboutOut = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool saved = false;

    CPropagationDlg dlg;
    renderApp.m_pMainWnd = &dlg;
    QTimer::singleShot(0, [&] {
        for (const Field& f : kExample)
            qobject_cast<QLineEdit*>(dlg.controlWidget(f.id))->setText(QString::fromLatin1(f.text));
        qobject_cast<QPushButton*>(dlg.controlWidget(IDC_CALCULATE))->click();
        dlg.controlWidget(IDC_CALCULATE)->setFocus();
        saved = dlg.widget()->grab().save(out);
        if (!aboutOut.isEmpty()) {
            QTimer::singleShot(0, [&] {
                QWidget* about = QApplication::activeModalWidget();
                saved = saved && about->grab().save(aboutOut);
                about->close();
            });
            dlg.SendMessage(WM_SYSCOMMAND, IDM_SYS_ABOUT);
        }
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    renderApp.m_pMainWnd = nullptr;
    if (!saved) {
        std::fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    return 0;
}
