#include "DataExchange.h"

#include "NumberText.h"
#include "WinApp.h"
#include "Wnd.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <stdexcept>

namespace {

QWidget& controlOf(CDataExchange* pDX, int id) {
    QWidget* control = pDX->m_pDlgWnd->controlWidget(id);
    if (!control)
        throw std::logic_error("data exchange with a control the dialog does not have: " + std::to_string(id));
    return *control;
}

// The box shows a line per "\r\n"; the program sees "\r\n" between lines.
std::string textOf(QWidget& control) {
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        return edit->text().toStdString();
    QString text = static_cast<QPlainTextEdit&>(control).toPlainText();
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

void setTextIfDifferent(QWidget& control, const std::string& text) {
    if (text.size() < 256 && textOf(control) == text)
        return; // an unchanged field keeps its caret, selection and scroll position
    QString shown = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        edit->setText(shown);
    else
        static_cast<QPlainTextEdit&>(control).setPlainText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

} // namespace

void CDataExchange::Fail() {
    if (QWidget* control = m_pDlgWnd->controlWidget(m_idLastControl)) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
    throw DataExchangeFailure{};
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    pDX->m_idLastControl = nIDC;
    QWidget& control = controlOf(pDX, nIDC);
    if (!pDX->m_bSaveAndValidate) {
        setTextIfDifferent(control, FormatFloatText(value));
        return;
    }
    const std::optional<float> parsed = ParseFloatText(textOf(control));
    if (!parsed) {
        AfxMessageBox(kParseRealMessage, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = *parsed;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    pDX->m_idLastControl = nIDC;
    QWidget& control = controlOf(pDX, nIDC);
    if (pDX->m_bSaveAndValidate)
        value = CString(textOf(control));
    else
        setTextIfDifferent(control, value.str());
}
