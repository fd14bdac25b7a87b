#pragma once

#include <QString>

#include <string>

namespace halvex::host {

// The three interface languages, by the code page that names them.
enum class Language { Simplified = 0, Traditional = 1, English = 2 };

// 950 traditional Chinese, 437 English, anything else simplified Chinese.
inline Language LanguageOf(const std::string& uiCodePage)
{
    if (uiCodePage == "950")
        return Language::Traditional;
    if (uiCodePage == "437")
        return Language::English;
    return Language::Simplified;
}

// A text in the three languages.
struct Texts
{
    const char* Simplified;
    const char* Traditional;
    const char* English;

    const char* In(Language language) const
    {
        switch (language) {
        case Language::Traditional:
            return Traditional;
        case Language::English:
            return English;
        default:
            return Simplified;
        }
    }
    QString Q(Language language) const { return QString::fromUtf8(In(language)); }
};

} // namespace halvex::host
