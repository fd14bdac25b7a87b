#include "outside/Qvlanguage/Qvlanguage.h"

#include <opencc/SimpleConverter.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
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

// A text that fails to convert comes back unchanged: the caller shows the
// text it has rather than nothing. Without tables the binding has already
// failed (LoadTables), so that case is only a guard.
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

std::string ConfigFile(const char* name)
{
    const char* folder = std::getenv("HALVEX_OPENCC_DIR");
    return folder && *folder ? std::string(folder) + "/" + name : std::string(name);
}

using ConverterPtr = std::unique_ptr<const opencc::SimpleConverter>;

ConverterPtr Load(const std::string& file)
{
    try {
        return std::make_unique<const opencc::SimpleConverter>(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Qvlanguage: cannot load the OpenCC tables of %s: %s\n", file.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "Qvlanguage: cannot load the OpenCC tables of %s\n", file.c_str());
    }
    return nullptr;
}

// The converters, built when first needed and kept for the life of the
// process, one for each tables file. Loading the tables costs far more than
// showing a form, and the plug-in binds this library anew for every form, so
// the library is linked to stay loaded once it has been (-z nodelete). A
// converter that could not be built is tried again next time, so a failure is
// never remembered past its cause; tables taken from another folder
// (HALVEX_OPENCC_DIR) are loaded from there.
struct Converters
{
    std::mutex Lock;
    std::map<std::string, ConverterPtr> ByFile;
};

const opencc::SimpleConverter* Converter(const char* config)
{
    static Converters converters;
    const std::string file = ConfigFile(config);
    const std::lock_guard lock(converters.Lock);
    ConverterPtr& converter = converters.ByFile[file];
    if (!converter)
        converter = Load(file);
    return converter.get();
}

const opencc::SimpleConverter* GbToBig5()
{
    return Converter("s2tw.json");
}

const opencc::SimpleConverter* Big5ToGb()
{
    return Converter("tw2s.json");
}

} // namespace

QV_EXPORT int LoadTables()
{
    const bool gbToBig5 = GbToBig5() != nullptr;
    const bool big5ToGb = Big5ToGb() != nullptr;
    return gbToBig5 && big5ToGb ? 1 : 0;
}

QV_EXPORT void GBtoBIG5(const char* source, char** result)
{
    Convert(GbToBig5(), source, result);
}

QV_EXPORT void BIG5toGB(const char* source, char** result)
{
    Convert(Big5ToGb(), source, result);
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
