#include "forms/report/WebReportOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace qv {

namespace {

void OpenWithDesktop(const QString& address)
{
    // The values in the address are percent-encoded already; the tolerant
    // parser keeps their escapes as they are and takes the rest (the quotes
    // of IsPageBreak='N') without complaint.
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}

AddressOpener& CurrentOpener()
{
    static AddressOpener opener = OpenWithDesktop;
    return opener;
}

} // namespace

AddressOpener SetAddressOpener(AddressOpener opener)
{
    AddressOpener previous = CurrentOpener();
    CurrentOpener() = opener ? std::move(opener) : AddressOpener(OpenWithDesktop);
    return previous;
}

void OpenAddressInBrowser(const QString& address)
{
    CurrentOpener()(address);
}

} // namespace qv
