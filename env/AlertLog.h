#pragma once

#include <exception>
#include <stdexcept>
#include <vector>
#include <string>
#include <string_view>

namespace qv {

// Alert logs: failures the user is not told about, one line per event, in the
// folder "Log" below the installation. Each call opens, appends and closes;
// writers never raise and return false when the line could not be written.
// Lines are written in the process's ANSI code page and end with CR LF.

// Appends "[YYYY/MM/DD hh:nn:ss:zzz] Text" to Log/Alert_<Name>_<stamp>[.log]
// below the installation's folder (registry ClientPath, else ServerPath, else
// the program's folder). Mode "D" starts a file a day, "M" a month, "Y" a
// year, anything else a day; a Name containing a '.' gets no ".log".
bool WriteLog(std::string_view name, std::string_view text, std::string_view mode);

// The file a WriteLog line of this name and mode goes to today.
std::string AlertLogPath(std::string_view name, std::string_view mode);

// The same, always below the program's folder.
bool WriteLocalLog(std::string_view name, std::string_view text, std::string_view mode);

// Appends "[date time] Text" to Log/Alert_TxERPGenerator_YYYYMMDD.log below
// ClientPath, else ServerPath, else the temporary folder, else /tmp.
bool WriteGeneratorLog(std::string_view text);

// Writes the report of a caught error into the generator log: a header naming
// the location, the error's lines with their count, and the programmer's
// message. The error may be absent.
void ReportException(const std::exception* error, std::string_view location, std::string_view programmerMessage);

// ClientPath of the registry key, else ServerPath, else the empty text.
std::string GetConfigRoot();

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();

// Routes the platform layer's failure lines (code-page conversions) into
// WriteLog. Called once by each program and plug-in at start.
void InstallAlertLog();

// Errors that the exception report describes in their own way.
class EOSError : public std::runtime_error
{
public:
    EOSError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

class EInOutError : public std::runtime_error
{
public:
    EInOutError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

class EDBEngineError : public std::runtime_error
{
public:
    struct Entry
    {
        int Code;
        std::string Message;
    };
    EDBEngineError(std::vector<Entry> entries, const std::string& message)
        : std::runtime_error(message), Entries(std::move(entries)) {}
    std::vector<Entry> Entries;
};

class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
