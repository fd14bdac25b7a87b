/*
 * Sends platform log lines through one writer held in an atomic function pointer. The writer
 * starts as the standard-error writer and returns to it when set to null.
 */
#include "platform/core/PlatformLog.h"

#include <atomic>
#include <cstdio>

namespace qv {

namespace {

bool WriteToStandardError(std::string_view name, std::string_view mode, std::string_view text)
{
    // "%.*s" prints string_view contents without needing a terminating NUL; the line reads "name
    // [mode] text".
    return std::fprintf(stderr, "%.*s [%.*s] %.*s\n", int(name.size()), name.data(), int(mode.size()),
                        mode.data(), int(text.size()), text.data()) > 0;
}

std::atomic<LogWriter>& Writer()
{
    static std::atomic<LogWriter> writer{&WriteToStandardError};
    return writer;
}

} // namespace

void SetLogWriter(LogWriter writer)
{
    Writer().store(writer ? writer : &WriteToStandardError);
}

LogWriter CurrentLogWriter()
{
    return Writer().load();
}

bool WritePlatformLog(std::string_view name, std::string_view mode, std::string_view text)
{
    try {
        // The catch stops a writer that does raise from passing the exception on to the caller.
        return Writer().load()(name, mode, text);
    } catch (...) {
        return false;
    }
}

} // namespace qv
