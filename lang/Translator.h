#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// Raised when the conversion library or its entry points cannot be bound.
class ETranslatorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The binding of the conversion library Qvlanguage: loaded at creation,
// released with the object.
class TTranslator
{
public:
    // Raises "Load Library <name> Error!" when the library cannot be loaded
    // or its LoadTables answers 0, and "Get Library Procedure Address Error!"
    // when GBtoBIG5 or BIG5toGB is missing.
    explicit TTranslator(const std::string& libraryName = "Qvlanguage.dll");
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    // Simplified to traditional Chinese and back (UTF-8).
    std::string GBtoBIG5(const std::string& text) const;
    std::string BIG5toGB(const std::string& text) const;

private:
    using ConvertFn = void (*)(const char*, char**);
    std::string Call(ConvertFn fn, const std::string& text) const;

    void* m_library = nullptr;
    ConvertFn m_gbToBig5 = nullptr;
    ConvertFn m_big5ToGb = nullptr;
    void* m_getBig5Data = nullptr;
    void* m_getGbData = nullptr;
    void* m_saveOrder = nullptr;
};

} // namespace qv
