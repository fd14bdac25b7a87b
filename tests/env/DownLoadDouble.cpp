// A stand-in for the update library: it records every call with its
// arguments and answers as the test told it through DoubleAnswer. Built a
// second time with DOUBLE_COMPARE_ONLY, as a library that has only
// CompareFileToDown.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string g_calls;
int g_compare = 1;
std::string g_downloads; // one letter a call: 'y' succeeds, 'n' fails; empty: 'y'
std::string g_unzips;

[[maybe_unused]] bool Next(std::string& answers)
{
    if (answers.empty())
        return true;
    const char answer = answers.front();
    answers.erase(0, 1);
    return answer == 'y';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void DoubleAnswer(int compare, const char* downloads,
                                                         const char* unzips)
{
    g_calls.clear();
    g_compare = compare;
    g_downloads = downloads;
    g_unzips = unzips;
}

__attribute__((visibility("default"))) const char* DoubleCalls()
{
    return g_calls.c_str();
}

__attribute__((visibility("default"))) int CompareFileToDown(const char* stamp,
                                                             const char* localFile)
{
    g_calls += std::string("Compare(") + stamp + "|" + localFile + ")";
    return g_compare;
}

#ifndef DOUBLE_COMPARE_ONLY
__attribute__((visibility("default"))) int
QVDownLoadFileEx(int zero, const char* emptyText, const char* vendor, const char* timeout,
                 const char* remoteName, const char* localPackage, std::int32_t*,
                 char* errorText, std::int32_t*, bool flag)
{
    g_calls += "Download(" + std::to_string(zero) + "|" + emptyText + "|" + vendor + "|" +
               timeout + "|" + remoteName + "|" + localPackage + "|" + (flag ? "true" : "false") +
               ")";
    if (Next(g_downloads))
        return 1;
    std::snprintf(errorText, 256, "no route to host");
    return 0x100; // only the lowest byte counts: this is a failure
}

__attribute__((visibility("default"))) int UnZipFilesOrDir(const char* package,
                                                           const char* target, char* errorText,
                                                           std::int32_t*)
{
    g_calls += std::string("Unzip(") + package + "|" + target + ")";
    if (Next(g_unzips))
        return 1;
    std::snprintf(errorText, 256, "bad archive");
    return 0;
}
#endif
}
