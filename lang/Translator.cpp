/*
 * TTranslator loads the library at construction and keeps its entry points for the object's life.
 * Both conversions go through Call, which hands the text to the bound function and takes over the
 * buffer it returns.
 */
#include "lang/Translator.h"

#include "platform/core/Library.h"

#include <cstdlib>

namespace qv {

TTranslator::TTranslator(const std::string& libraryName)
{
    m_library = LoadLibrary(libraryName);
    // A library that offers LoadTables and cannot load its tables has not
    // loaded in any useful sense: binding it would pass every text through
    // unconverted.
    using LoadTablesFn = int (*)();
    const auto loadTables = reinterpret_cast<LoadTablesFn>(GetProcAddress(m_library, "LoadTables"));
    // When the library lacks LoadTables, the check is skipped and binding goes on.
    if (m_library && loadTables && loadTables() == 0) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
    if (!m_library)
        throw ETranslatorError("Load Library " + libraryName + " Error!");
    m_gbToBig5 = reinterpret_cast<ConvertFn>(GetProcAddress(m_library, "GBtoBIG5"));
    m_big5ToGb = reinterpret_cast<ConvertFn>(GetProcAddress(m_library, "BIG5toGB"));
    m_getBig5Data = GetProcAddress(m_library, "GetBIG5Data");
    m_getGbData = GetProcAddress(m_library, "GetGBData");
    m_saveOrder = GetProcAddress(m_library, "SaveOrder");
    // A constructor that throws never runs the destructor, so the library is freed here before
    // raising. The three other entry points may stay null.
    if (!m_gbToBig5 || !m_big5ToGb) {
        FreeLibrary(m_library);
        m_library = nullptr;
        throw ETranslatorError("Get Library Procedure Address Error!");
    }
}

TTranslator::~TTranslator()
{
    if (m_library)
        FreeLibrary(m_library);
}

std::string TTranslator::Call(ConvertFn fn, const std::string& text) const
{
    // When there is no function or no result buffer, the input comes back unchanged, so a failed
    // conversion passes the text through.
    if (!fn)
        return text;
    char* result = nullptr;
    fn(text.c_str(), &result);
    if (!result)
        return text;
    // The text is copied out before std::free, which assumes the library allocated the buffer with
    // malloc.
    std::string converted(result);
    std::free(result);
    return converted;
}

std::string TTranslator::GBtoBIG5(const std::string& text) const
{
    return Call(m_gbToBig5, text);
}

std::string TTranslator::BIG5toGB(const std::string& text) const
{
    return Call(m_big5ToGb, text);
}

} // namespace qv
