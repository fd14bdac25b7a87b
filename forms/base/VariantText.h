#pragma once

#include "platform/core/Variant.h"

#include <QString>

namespace qv {

// Texts of the forms as variants, and back.
inline Variant Text(const QString& text)
{
    return Variant(text.toStdString());
}

// The variant read as text; the empty text when it has no text form (an
// array, an automation object).
inline QString TextOrEmpty(const Variant& value)
{
    try {
        return QString::fromStdString(value.ToString());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace qv
