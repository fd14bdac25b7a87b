#include "outside/Qvlanguage/Qvlanguage.h"

#include <opencc/SimpleConverter.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

char* Copy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A failure to convert gives the text back unchanged: the caller shows the
// text it has rather than nothing.
void Convert(const opencc::SimpleConverter* converter, const char* source, char** result)
{
    if (!result)
        return;
    if (!source || !*source) {
        *result = Copy(std::string());
        return;
    }
    try {
        *result = Copy(converter ? converter->Convert(source, std::strlen(source)) : std::string(source));
    } catch (...) {
        *result = Copy(source);
    }
}

// Each converter is built on first use and freed when the library is
// unloaded: the plug-in loads and unloads this library with every form.
using ConverterPtr = std::unique_ptr<const opencc::SimpleConverter>;

ConverterPtr Load(const char* config)
{
    try {
        return std::make_unique<const opencc::SimpleConverter>(config);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

QV_EXPORT void GBtoBIG5(const char* source, char** result)
{
    static const ConverterPtr converter = Load("s2tw.json");
    Convert(converter.get(), source, result);
}

QV_EXPORT void BIG5toGB(const char* source, char** result)
{
    static const ConverterPtr converter = Load("tw2s.json");
    Convert(converter.get(), source, result);
}

QV_EXPORT int GetBIG5Data()
{
    return 0;
}

QV_EXPORT int GetGBData()
{
    return 0;
}

QV_EXPORT int SaveOrder()
{
    return 0;
}

QV_EXPORT void FreeText(char* text)
{
    std::free(text);
}
