/*
 * Shows the host's service windows as modal Qt dialogs. Lookups open over the top-level window of
 * the widget that asked, and the date and phrase pickers open over the shell. A cancelled dialog
 * answers with an empty value.
 */
#include "host/InteractiveUi.h"

#include "host/LookupWindow.h"
#include "host/PickerWindows.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace halvex::host {

// The window number is a native window id. Zero, or an id that belongs to no widget of this
// application, falls back to the shell.
QWidget* InteractiveUi::Owner(long long window) const
{
    if (window != 0)
        if (QWidget* asking = QWidget::find(WId(window)))
            return asking->window();
    return m_shell;
}

qv::Variant InteractiveUi::Lookup(LookupModel& model, const LookupRequest& request)
{
    LookupWindow window(model, request, m_context.Lang(), Owner(request.Window));
    // Anything but acceptance yields an empty Variant; the pickers below answer an empty string in
    // the same case.
    return window.exec() == QDialog::Accepted ? window.Answer() : qv::Variant();
}

std::string InteractiveUi::PickDate(bool eraYears, const std::string& startDate8)
{
    CalendarWindow window(eraYears, DateFrom8(startDate8), m_context.Lang(), m_shell);
    return window.exec() == QDialog::Accepted ? DateTo8(window.Date()) : std::string();
}

std::string InteractiveUi::PickPhrase(const std::vector<std::string>& phrases)
{
    PhraseWindow window(phrases, m_context.Lang(), m_shell);
    return window.exec() == QDialog::Accepted ? window.Phrase() : std::string();
}

void InteractiveUi::OpenHelp(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace halvex::host
