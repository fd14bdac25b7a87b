#pragma once

#include "platform/core/CoreExport.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// The kinds a Variant can hold. Arrays nest: their elements are Variants.
enum class VarType : std::uint8_t {
    Empty,      // unassigned
    Null,
    Integer,    // 64-bit signed
    Float,      // double
    Date,       // days since 1899-12-30, the fraction being the time of day
    Boolean,
    ByteString, // bytes in a named code page (see CodePage.h)
    WideString, // Unicode text, held as UTF-8
    Dispatch,   // automation reference
    Array,      // one or two dimensions with explicit bounds
};

QV_CORE_EXPORT const char* VarTypeName(VarType type);

// Errors raised by conversions and array access, with the original run-time's texts.
class QV_CORE_EXPORT EVariantError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class QV_CORE_EXPORT EVariantTypeCastError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};

class QV_CORE_EXPORT EVariantBoundsError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};

// A byte string with the code page its bytes belong to (0: the process's ANSI code page).
struct ByteText
{
    std::string Bytes;
    int CodePage = 0;
    bool operator==(const ByteText&) const = default;
};

// The bounds of one array dimension; an empty dimension has High == Low - 1.
struct ArrayBounds
{
    int Low = 0;
    int High = -1;
    long long Count() const { return static_cast<long long>(High) - Low + 1; }
    bool operator==(const ArrayBounds&) const = default;
};

// The tagged value that crosses every boundary of the system.
//
// Arrays have value semantics: copying a Variant shares its array until one of
// the copies is written to (copy-on-write). A reference to an element obtained
// through the non-const accessors is valid until the array is next copied or
// resized, as with Qt's implicitly shared containers.
class QV_CORE_EXPORT Variant
{
    struct ArrayData;
    // An array's bounds and elements live in one block, shared by the
    // Variants that hold it and counted by the block itself.
    class QV_CORE_EXPORT ArrayRef
    {
    public:
        explicit ArrayRef(ArrayData* data) noexcept : m_data(data) {}
        ArrayRef(const ArrayRef& other) noexcept;
        ArrayRef(ArrayRef&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
        ArrayRef& operator=(const ArrayRef& other) noexcept { return *this = ArrayRef(other); }
        ArrayRef& operator=(ArrayRef&& other) noexcept
        {
            std::swap(m_data, other.m_data);
            return *this;
        }
        ~ArrayRef()
        {
            if (m_data)
                Release(m_data);
        }
        ArrayData* Get() const { return m_data; }
        bool operator==(const ArrayRef&) const = default;

    private:
        static void Release(ArrayData* data) noexcept;
        ArrayData* m_data;
    };

public:
    Variant() noexcept = default;
    Variant(int value) : m_data(std::int64_t(value)) {}
    Variant(long value) : m_data(std::int64_t(value)) {}
    Variant(long long value) : m_data(std::int64_t(value)) {}
    Variant(double value) : m_data(value) {}
    Variant(bool value) : m_data(value) {}
    Variant(const char* text) : m_data(kWideText, text) {}
    Variant(std::string text) : m_data(kWideText, std::move(text)) {}
    Variant(std::string_view text) : m_data(kWideText, text.data(), text.size()) {}
    Variant(DispatchPtr object);

    static Variant Null();
    static Variant FromDate(double days);
    static Variant FromBytes(std::string bytes, int codePage = 0);

    // A one-dimensional array low..high of empty elements.
    static Variant Array(int low, int high);
    // A two-dimensional array [low0..high0, low1..high1] of empty elements.
    static Variant Array(ArrayBounds first, ArrayBounds second);
    // A one-dimensional array 0..n-1 holding the given values.
    static Variant ArrayOf(std::initializer_list<Variant> values);
    static Variant ArrayOf(std::vector<Variant> values, int low = 0);
    static Variant ArrayOf(std::span<const Variant> values, int low = 0);

    VarType Type() const { return static_cast<VarType>(m_data.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    bool IsNull() const { return Type() == VarType::Null; }
    bool IsArray() const { return Type() == VarType::Array; }
    bool IsString() const { return Type() == VarType::WideString || Type() == VarType::ByteString; }
    bool IsNumeric() const;

    // Conversions as the original run-time makes them. Null and empty read as
    // the empty text, Booleans as "True"/"False"; reading a text that is no
    // number as a number raises EVariantTypeCastError.
    std::string ToString() const;
    std::int64_t ToInt64() const;
    int ToInt() const;
    double ToFloat() const;
    double ToDate() const;
    bool ToBool() const;
    DispatchPtr ToDispatch() const;

    // Direct access to the stored value; raises when the kind differs.
    const std::string& WideText() const;
    // A byte string's bytes and code page: as a copy, or read in place.
    ByteText Bytes() const;
    const std::string& ByteData() const;
    int ByteCodePage() const;

    // Arrays.
    int DimCount() const;
    ArrayBounds Bounds(int dim = 1) const;
    int LowBound(int dim = 1) const { return Bounds(dim).Low; }
    int HighBound(int dim = 1) const { return Bounds(dim).High; }
    std::size_t ElementCount() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    const Variant& At(int first, int second) const;
    Variant& At(int first, int second);
    // Makes a new array's elements one after another in storage order, each
    // in its place, for readers that know the bounds before the elements.
    // Elements not made by Finish() are empty; if the builder goes before
    // Finish(), so do the elements it made.
    class QV_CORE_EXPORT ArrayBuilder
    {
    public:
        explicit ArrayBuilder(ArrayBounds bounds);
        ArrayBuilder(ArrayBounds first, ArrayBounds second);
        ArrayBuilder(const ArrayBuilder&) = delete;
        ArrayBuilder& operator=(const ArrayBuilder&) = delete;
        ~ArrayBuilder();

        std::size_t Size() const { return m_size; }
        // Makes the next element of what make() returns.
        template <typename Make>
        void Append(Make&& make)
        {
            if (m_made == m_size)
                ThrowFull();
            new (m_items + m_made) Variant(make());
            ++m_made;
        }
        Variant Finish();

    private:
        [[noreturn]] void ThrowFull() const;
        ArrayRef m_array;
        Variant* m_items;
        std::size_t m_size;
        std::size_t m_made = 0;
    };

    // Moves the high bound of the last dimension, keeping the elements that stay.
    void RedimHigh(int newHigh);
    // The elements in storage order (the first index varies fastest). The
    // span is valid until the array is next copied, resized or destroyed.
    std::span<const Variant> Elements() const;
    std::span<Variant> MutableElements();

    // Same kind and same value; arrays compare bounds and elements.
    bool operator==(const Variant& other) const;

    // Canonical JSON: keeps every kind and every bound, and parses back to an
    // equal Variant (automation references are written but cannot be read).
    std::string ToJson() const;
    static Variant FromJson(std::string_view json);

private:
    struct NullTag
    {
        bool operator==(const NullTag&) const = default;
    };
    struct DateValue
    {
        double Days;
        bool operator==(const DateValue&) const = default;
    };

    // The order of the alternatives follows VarType. A byte string keeps its
    // bytes in the variant and its code page beside it, so that no kind is
    // larger than a text: a Variant is a text, its kind and a code page, and
    // a tree of many leaves stays compact in memory.
    using Data = std::variant<std::monostate, NullTag, std::int64_t, double, DateValue, bool,
                              std::string, std::string, DispatchPtr, ArrayRef>;
    static constexpr std::in_place_index_t<std::size_t(VarType::ByteString)> kByteText{};
    static constexpr std::in_place_index_t<std::size_t(VarType::WideString)> kWideText{};

    explicit Variant(Data data) : m_data(std::move(data)) {}
    const ArrayData& ArrayRead() const;
    ArrayData& ArrayWrite();
    [[noreturn]] void ThrowCast(const char* target) const;

    // The code page lives in the variant's tail padding.
    [[no_unique_address]] Data m_data;
    std::int32_t m_codePage = 0; // of a byte string
};

// The original run-time's free-function names for the common checks.
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline bool VarIsBlank(const Variant& v) { return v.IsEmpty() || v.IsNull(); }
inline std::string VarToStr(const Variant& v) { return v.ToString(); }

} // namespace qv
