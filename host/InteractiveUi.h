#pragma once

#include "host/HostServices.h"

class QWidget;

namespace halvex::host {

// The service windows for a user at the screen: each runs modally over the
// window that asked (the form), or over the shell's window.
class InteractiveUi final : public HostUi
{
public:
    InteractiveUi(const HostContext& context, QWidget* shell) : m_context(context), m_shell(shell)
    {
    }

    qv::Variant Lookup(LookupModel& model, const LookupRequest& request) override;
    std::string PickDate(bool eraYears, const std::string& startDate8) override;
    std::string PickPhrase(const std::vector<std::string>& phrases) override;
    void OpenHelp(const std::string& url) override;

private:
    QWidget* Owner(long long window) const;
    const HostContext& m_context;
    QWidget* m_shell;
};

} // namespace halvex::host
