/*
 * Appends timestamped lines to alert log files in a Log folder. The folder lies under the
 * registry's configured root or the program's folder, and for the generator log it can also be the
 * temporary folder. Each write opens its file for appending, adds one line ending in CR LF and
 * closes the file, so nothing is kept open between calls. ReportException writes an exception into
 * the generator log, one numbered line per database error entry. InstallAlertLog routes the
 * platform's log hook to WriteLog.
 */
#include "env/AlertLog.h"

#include "env/StrUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Registry.h"
#include "platform/core/Unrepresentable.h"

#include <cxxabi.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <unistd.h>

namespace qv {

namespace {

std::string Stamp(const char* format, double moment)
{
    const DateParts d = DecodeDate(moment);
    const TimeParts t = DecodeTime(moment);
    char buffer[64];
    // Each format reads only the leading fields it names, so one argument list serves every stamp.
    std::snprintf(buffer, sizeof buffer, format, d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.Millisecond);
    return buffer;
}

std::string PeriodStamp(std::string_view mode, double today)
{
    // "M" makes monthly files (yyyymm), "Y" yearly ones (yyyy), and any other mode daily ones
    // (yyyymmdd).
    if (mode == "M")
        return Stamp("%04d%02d", today);
    if (mode == "Y")
        return Stamp("%04d", today);
    return Stamp("%04d%02d%02d", today);
}

// Appends one line to the file below folder/Log; false on any failure.
bool AppendLine(const std::string& folder, const std::string& fileName, const std::string& line)
{
    try {
        // The folder text is followed by "/Log" as it stands: a folder that
        // ends in a separator gives a doubled one, which the system accepts.
        const std::string logFolder = folder + "/Log";
        std::error_code error;
        // A failure here is ignored; fopen then fails and the line is reported as not written.
        std::filesystem::create_directories(logFolder, error);
        // A character the ANSI code page lacks is written as a "\uXXXX"
        // escape, so that the log still says what it was.
        const OutputBytes encoded =
            EncodeForOutput(line, AnsiCodePage(), Unrepresentable::Substitute, "the alert log");
        const std::string bytes = encoded.Bytes + "\r\n";
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen((logFolder + "/" + fileName).c_str(), "ab"), &std::fclose);
        if (!file)
            return false;
        // Success needs every byte written and flushed.
        return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
    } catch (...) {
        return false;
    }
}

std::string NamedLogFile(std::string_view name, std::string_view mode, double now)
{
    std::string fileName = "Alert_" + std::string(name) + "_" + PeriodStamp(mode, now);
    // A name containing a dot gets no ".log" ending, and the period stamp still follows the whole
    // name.
    if (name.find('.') == std::string_view::npos)
        fileName += ".log";
    return fileName;
}

bool WriteNamedLog(const std::string& folder, std::string_view name, std::string_view text, std::string_view mode)
{
    // One moment serves both the line's stamp and the file name, so a line written at midnight
    // lands in the file its stamp names.
    const double now = Now();
    const std::string line = "[" + Stamp("%04d/%02d/%02d %02d:%02d:%02d:%03d", now) + "] " + std::string(text);
    return AppendLine(folder, NamedLogFile(name, mode, now), line);
}

std::string NamedLogFolder()
{
    const std::string root = GetConfigRoot();
    return root.empty() ? ProgramFolder() : root;
}

bool PlatformLogWriter(std::string_view name, std::string_view mode, std::string_view text)
{
    // Only reorders the arguments into WriteLog's order.
    return WriteLog(name, text, mode);
}

std::string ClassNameOf(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // A failed demangle keeps the raw type name; a leading namespace prefix is then dropped, so
    // qv::EConvertError becomes EConvertError.
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (name.rfind("qv::", 0) == 0)
        name = name.substr(4);
    return name;
}

std::string Numbered(const char* kind, int n, int code, const std::string& message)
{
    char head[96];
    // %.2d pads to two digits, so entry 1 appears as "01".
    std::snprintf(head, sizeof head, "%s Error %.2d: Code: %d, Message: ", kind, n, code);
    return head + message;
}

} // namespace

std::string GetConfigRoot()
{
    try {
        const auto key = RegistryKey::OpenLocalMachine("Software\\QVR\\Halvex");
        if (!key)
            return {};
        std::string root = key->ReadString("ClientPath");
        // ServerPath is read only when ClientPath is empty. A missing key or any failure gives the
        // empty text, which the callers replace with a folder of their own.
        return root.empty() ? key->ReadString("ServerPath") : root;
    } catch (...) {
        return {};
    }
}

std::string ProgramFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read gives the current directory.
    return error ? std::string(".") : program.parent_path().string();
}

bool WriteLog(std::string_view name, std::string_view text, std::string_view mode)
{
    return WriteNamedLog(NamedLogFolder(), name, text, mode);
}

std::string AlertLogPath(std::string_view name, std::string_view mode)
{
    // Builds the path AppendLine would write to, with the period stamp taken at this call.
    return NamedLogFolder() + "/Log/" + NamedLogFile(name, mode, Now());
}

bool WriteLocalLog(std::string_view name, std::string_view text, std::string_view mode)
{
    // Always the program's folder, whatever the registry holds.
    return WriteNamedLog(ProgramFolder(), name, text, mode);
}

bool WriteGeneratorLog(std::string_view text)
{
    std::string folder = GetConfigRoot();
    if (folder.empty())
        folder = GetLongTempPath();
    if (folder.empty())
        folder = "/tmp";
    const double now = Now();
    // A moment with no fraction is exactly midnight and is stamped without a time. The file name
    // is always daily, whatever mode the named logs use.
    const bool midnight = now == static_cast<double>(static_cast<long long>(now));
    const std::string moment = midnight ? Stamp("%04d/%02d/%02d", now) : Stamp("%04d/%02d/%02d %02d:%02d:%02d", now);
    return AppendLine(folder, "Alert_TxERPGenerator_" + Stamp("%04d%02d%02d", now) + ".log",
                      "[" + moment + "] " + std::string(text));
}

void ReportException(const std::exception* error, std::string_view location, std::string_view programmerMessage)
{
    try {
        const std::string hyphens(34, '-');
        std::string header = hyphens;
        // The header is 34 hyphens, then " on <location> " when a location is given, then 34 more.
        if (!TrimText(location).empty())
            header += " on " + std::string(location) + " ";
        WriteGeneratorLog(header + hyphens);
        if (error) {
            WriteGeneratorLog("讯息信息:");
            // n numbers the lines written below, and the count line after them repeats it.
            int n = 0;
            if (const auto* db = dynamic_cast<const EDBEngineError*>(error)) {
                for (const EDBEngineError::Entry& entry : db->Entries)
                    WriteGeneratorLog(Numbered("EDBEngineError", ++n, entry.Code & 0xFFFF, entry.Message));
            } else if (const auto* os = dynamic_cast<const EOSError*>(error)) {
                WriteGeneratorLog(Numbered("EWin32Error", ++n, os->Code, os->what()));
            } else if (const auto* io = dynamic_cast<const EInOutError*>(error)) {
                WriteGeneratorLog(Numbered("EInOutError", ++n, io->Code, io->what()));
            } else {
                char number[16];
                std::snprintf(number, sizeof number, "%.2d: ", ++n);
                WriteGeneratorLog("Exception is " + ClassNameOf(*error) + "\r\nMessage " + number + error->what());
            }
            WriteGeneratorLog("ErrorMessage Count: " + std::to_string(n));
        }
        if (!TrimText(programmerMessage).empty())
            WriteGeneratorLog("Programer Message: " + std::string(programmerMessage));
    } catch (...) {
        // The report is a last resort; it never raises.
    }
}

void InstallAlertLog()
{
    // From here on, the platform's log calls are stored through WriteLog.
    SetLogWriter(&PlatformLogWriter);
}

} // namespace qv
