/*
 * Implements the Variant value: conversions between its kinds, text formatting and parsing in the
 * run-time's own formats, and arrays of one or two dimensions. An array lives in one heap block
 * (an ArrayData header with its elements right after it) shared by reference count through
 * ArrayRef. Readers go through ArrayRead; every writer goes through ArrayWrite, which copies the
 * block first when anyone else also holds it, so a change never shows through another Variant.
 * ArrayBuilder fills a new block element by element, and Finish turns it into an array Variant.
 * Conversions from either string kind first turn the value into UTF-8 text with ToString and then
 * parse that.
 */
#include "platform/core/Variant.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <type_traits>

namespace qv {

// Arrays of many leaves are walked from memory: a Variant is kept to a text
// and its kind, so that a tree of 100k leaves stays within a core's cache.
static_assert(sizeof(Variant) <= sizeof(std::string) + 8, "a Variant holds a text and its kind, nothing larger");

// The header of an array's block; the elements follow it in the same block,
// the first index varying fastest. `Count` elements are made, out of room for
// `Capacity`, so a block whose filling fails frees exactly what was made.
struct Variant::ArrayData
{
    // Holders of the block. Copying an ArrayRef adds one; Release frees the block when the last
    // holder lets go.
    std::atomic<std::uint32_t> Refs{1};
    // 1 or 2; Bounds[1] is set only for two dimensions and is never read otherwise.
    int Dims = 1;
    ArrayBounds Bounds[2];
    // Elements constructed so far, always at most Capacity; Resize and Release unmake exactly this
    // many.
    std::size_t Count = 0;
    // Room in the block, fixed when it is allocated; RedimHigh moves to a new block rather than
    // growing this one.
    std::size_t Capacity = 0;

    // The elements start right after the header, which the alignment assertion in Allocate makes
    // valid; launder because they were made by placement new in raw storage.
    Variant* Items() noexcept { return std::launder(reinterpret_cast<Variant*>(this + 1)); }
    const Variant* Items() const noexcept { return std::launder(reinterpret_cast<const Variant*>(this + 1)); }
    std::span<Variant> Span() noexcept { return {Items(), Count}; }
    std::span<const Variant> Span() const noexcept { return {Items(), Count}; }

    // A block with room for `capacity` elements, none of them made yet, held
    // by the returned reference.
    static ArrayRef Allocate(std::size_t capacity, int dims, const ArrayBounds* bounds)
    {
        static_assert(sizeof(ArrayData) % alignof(Variant) == 0, "the elements follow the header aligned");
        static_assert(std::is_nothrow_move_constructible_v<Variant>, "elements move into a grown block without failing");
        // The largest capacity for which sizeof(ArrayData) + capacity * sizeof(Variant) does not
        // wrap around size_t, so the size passed to operator new cannot overflow.
        constexpr std::size_t most = (std::numeric_limits<std::size_t>::max() - sizeof(ArrayData)) / sizeof(Variant);
        if (capacity > most)
            throw EVariantBoundsError("Variant array bounds error: too many elements");
        // Raw storage only; no element is made here, Count stays 0 until a caller constructs them.
        void* block = ::operator new(sizeof(ArrayData) + capacity * sizeof(Variant));
        auto* data = new (block) ArrayData;
        data->Dims = dims;
        data->Bounds[0] = bounds[0];
        if (dims == 2)
            data->Bounds[1] = bounds[1];
        data->Capacity = capacity;
        return ArrayRef(data);
    }

    // Makes empty elements up to `count`, or unmakes those past it.
    void Resize(std::size_t count) noexcept
    {
        // Shrinking unmakes the tail from `count` up; growing makes Empty variants in the new
        // slots; one of the two loops always runs zero times.
        Variant* const items = Items();
        for (std::size_t i = count; i < Count; ++i)
            items[i].~Variant();
        for (std::size_t i = Count; i < count; ++i)
            new (items + i) Variant();
        Count = count;
    }

    // Moves the elements into a new block with room for `capacity`.
    ArrayRef Moved(std::size_t capacity)
    {
        // The new block is allocated before anything moves, and moves cannot throw, so a failure
        // here leaves the source untouched.
        ArrayRef to = Allocate(capacity, Dims, Bounds);
        ArrayData* target = to.Get();
        // The sources are left moved-from; they are unmade when the old block is released.
        for (Variant& item : Span())
            new (target->Items() + target->Count++) Variant(std::move(item));
        return to;
    }

    // A copy of the bounds and elements, held by nothing else.
    ArrayRef Copied() const
    {
        // Count is raised after each copy, so if a copy throws, releasing `to` unmakes just the
        // copies already made.
        ArrayRef to = Allocate(Count, Dims, Bounds);
        ArrayData* target = to.Get();
        for (const Variant& item : Span())
            new (target->Items() + target->Count++) Variant(item);
        return to;
    }
};

Variant::ArrayRef::ArrayRef(const ArrayRef& other) noexcept : m_data(other.m_data)
{
    // A null reference stays null and counts nothing.
    if (m_data)
        m_data->Refs.fetch_add(1, std::memory_order_relaxed);
}

void Variant::ArrayRef::Release(ArrayData* data) noexcept
{
    // The sole holder needs no atomic decrement: nobody else can take a new
    // reference to the block meanwhile.
    if (data->Refs.load(std::memory_order_acquire) != 1 && data->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Unmakes every element before the header and storage go.
    data->Resize(0);
    data->~ArrayData();
    ::operator delete(data);
}

namespace {

// The original run-time's FloatToStr: 15 significant digits, fixed notation
// unless the exponent is 15 or more or the value is below 0.00001, then
// scientific with a bare exponent ("1E20", "1.5E-6").
std::string FloatToText(double value)
{
    // Special values and zero return fixed spellings before the digit logic, which needs a finite
    // nonzero value.
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    char buffer[64];
    // Fifteen significant digits in d.dddddddddddddde±x form; e.g. 1234.5 gives
    // "1.23450000000000e+03".
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    std::string text(buffer);
    const auto ePos = text.find('e');
    // The decimal exponent after 'e', 3 in the example.
    const int exponent = std::stoi(text.substr(ePos + 1));
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c >= '0' && c <= '9')
            digits += c;
    // Drops trailing zeros, leaving at least one digit: "123450000000000" becomes "12345".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const std::string sign = value < 0 ? "-" : "";
    // Scientific for large or tiny magnitudes: 1e20 gives "1E20"; 1.5e-6 gives "1.5E-6".
    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        return sign + mantissa + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto intDigits = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= intDigits)
        return sign + digits + std::string(intDigits - digits.size(), '0');
    // 1234.5: the first four digits, the point, then "5".
    return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

std::string DateToText(double value)
{
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    char buffer[48];
    // Midnight shows only the date; otherwise seconds are shown, milliseconds never.
    if (t.Hour == 0 && t.Minute == 0 && t.Second == 0 && t.Millisecond == 0)
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", d.Year, d.Month, d.Day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                      t.Hour, t.Minute, t.Second);
    return buffer;
}

std::string_view Trim(std::string_view text)
{
    // Strips every byte up to and including space, so control characters go too; bytes of
    // multi-byte UTF-8 are all above 0x7F and stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool ParseInteger(std::string_view text, std::int64_t& result)
{
    text = Trim(text);
    // from_chars takes no leading '+', so one is removed here; a second '+' or a sign after it
    // fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be the number: "12abc" fails, and so does a value outside int64, which
    // from_chars reports as out of range.
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& result)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result,
                                           std::chars_format::general);
    // from_chars accepts "inf" and "nan"; isfinite rejects them so a text never becomes an
    // infinite or NaN value.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(result);
}

// "yyyy/mm/dd", "yyyy-mm-dd", each optionally followed by " hh:nn[:ss]".
bool ParseDateText(std::string_view text, double& result)
{
    text = Trim(text);
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
    char sep1 = 0, sep2 = 0;
    char rest[8] = {};
    const std::string copy(text);
    // Counts fields read: 5 is a date alone, 7 adds hh:nn, 8 adds :ss, 9 means text followed the
    // seconds.
    const int fields = std::sscanf(copy.c_str(), "%d%c%d%c%d %d:%d:%d%7s", &y, &sep1, &m, &sep2, &d,
                                   &h, &n, &s, rest);
    // Both separators must be the same, '/' or '-'; 6 fields means an hour without minutes and 9
    // means trailing text, and both are rejected.
    if (fields < 5 || sep1 != sep2 || (sep1 != '/' && sep1 != '-') || fields == 6 || fields == 9)
        return false;
    double date = 0;
    // TryEncodeDate decides whether year, month and day form a real date.
    if (!TryEncodeDate(y, m, d, date))
        return false;
    // With only hh:nn, `s` keeps its initial 0.
    if (fields >= 7) {
        if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59)
            return false;
        date += EncodeTime(h, n, s);
    }
    result = date;
    return true;
}

std::int64_t RoundToInt64(double value, const char* typeName)
{
    // In the default rounding mode 2.5 rounds to 2 and 3.5 to 4.
    const double rounded = std::nearbyint(value); // banker's rounding in the default mode
    // Both limits are 2^63: the int64 range is [-2^63, 2^63), and a NaN fails both comparisons, so
    // it throws too.
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
        throw EVariantTypeCastError(std::string("Could not convert variant of type (") + typeName +
                                    ") into type (Integer): value out of range");
    return static_cast<std::int64_t>(rounded);
}

} // namespace

const char* VarTypeName(VarType type)
{
    // The names are what cast error messages show, so Float reads "Double", ByteString "String"
    // and WideString "OleStr".
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Float: return "Double";
    case VarType::Date: return "Date";
    case VarType::Boolean: return "Boolean";
    case VarType::ByteString: return "String";
    case VarType::WideString: return "OleStr";
    case VarType::Dispatch: return "Dispatch";
    case VarType::Array: return "Array";
    }
    return "Unknown";
}

Variant::Variant(DispatchPtr object) : m_data(std::move(object)) {}

Variant Variant::Null()
{
    return Variant(Data(NullTag{}));
}

Variant Variant::FromDate(double days)
{
    return Variant(Data(DateValue{days}));
}

Variant Variant::FromBytes(std::string bytes, int codePage)
{
    Variant v(Data(kByteText, std::move(bytes)));
    // The code page stays with the bytes; ToString reads 0 as the ANSI code page at the moment of
    // conversion.
    v.m_codePage = codePage;
    return v;
}

Variant Variant::Array(int low, int high)
{
    // Nothing is appended, so Finish fills every slot with Empty.
    return ArrayBuilder(ArrayBounds{low, high}).Finish();
}

Variant Variant::Array(ArrayBounds first, ArrayBounds second)
{
    return ArrayBuilder(first, second).Finish();
}

Variant Variant::ArrayOf(std::initializer_list<Variant> values)
{
    return ArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

namespace {
ArrayBounds BoundsFrom(int low, std::size_t count)
{
    // Computed in long long so low + count - 1 cannot overflow int first; low 5 and 3 values give
    // 5..7, an empty list gives high = low - 1.
    const long long high = static_cast<long long>(low) + static_cast<long long>(count) - 1;
    if (high > std::numeric_limits<int>::max())
        throw EVariantBoundsError("Variant array bounds error: too many elements above " + std::to_string(low));
    return {low, static_cast<int>(high)};
}
} // namespace

Variant Variant::ArrayOf(std::vector<Variant> values, int low)
{
    ArrayBuilder array(BoundsFrom(low, values.size()));
    for (Variant& value : values)
        array.Append([&value] { return std::move(value); });
    return array.Finish();
}

Variant Variant::ArrayOf(std::span<const Variant> values, int low)
{
    ArrayBuilder array(BoundsFrom(low, values.size()));
    for (const Variant& value : values)
        array.Append([&value] { return value; });
    return array.Finish();
}

Variant::ArrayBuilder::ArrayBuilder(ArrayBounds bounds) : m_array(nullptr), m_items(nullptr), m_size(0)
{
    // A high bound below low - 1 is an error; high = low - 1 makes an empty array.
    if (bounds.Count() < 0)
        throw EVariantBoundsError("Variant array bounds error: " + std::to_string(bounds.Low) + ".." +
                                  std::to_string(bounds.High));
    m_array = ArrayData::Allocate(static_cast<std::size_t>(bounds.Count()), 1, &bounds);
    m_items = m_array.Get()->Items();
    m_size = m_array.Get()->Capacity;
}

Variant::ArrayBuilder::ArrayBuilder(ArrayBounds first, ArrayBounds second) : m_array(nullptr), m_items(nullptr), m_size(0)
{
    if (first.Count() < 0 || second.Count() < 0)
        throw EVariantBoundsError("Variant array bounds error");
    const ArrayBounds bounds[2] = {first, second};
    // Room for every cell of the grid, rows times columns; Allocate rejects counts that cannot be
    // sized.
    m_array = ArrayData::Allocate(static_cast<std::size_t>(first.Count()) * static_cast<std::size_t>(second.Count()),
                                  2, bounds);
    m_items = m_array.Get()->Items();
    m_size = m_array.Get()->Capacity;
}

Variant::ArrayBuilder::~ArrayBuilder()
{
    // The block frees exactly the elements made so far.
    if (m_array.Get())
        m_array.Get()->Count = m_made;
}

void Variant::ArrayBuilder::ThrowFull() const
{
    throw EVariantBoundsError("Variant array bounds error: more than " + std::to_string(m_size) + " elements made");
}

Variant Variant::ArrayBuilder::Finish()
{
    ArrayData* a = m_array.Get();
    // Elements not appended are made Empty up to the full size, and m_made is raised so the
    // destructor sees nothing left to unmake.
    a->Count = m_made;
    a->Resize(m_size);
    m_made = m_size;
    // The block moves into the Variant, so the builder holds nothing after Finish.
    return Variant(Data(std::move(m_array)));
}

bool Variant::IsNumeric() const
{
    const VarType t = Type();
    return t == VarType::Integer || t == VarType::Float || t == VarType::Boolean;
}

void Variant::ThrowCast(const char* target) const
{
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + VarTypeName(Type()) +
                                ") into type (" + target + ")");
}

std::string Variant::ToString() const
{
    switch (Type()) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::Integer: return std::to_string(std::get<std::int64_t>(m_data));
    case VarType::Float: return FloatToText(std::get<double>(m_data));
    case VarType::Date: return DateToText(std::get<DateValue>(m_data).Days);
    case VarType::Boolean: return std::get<bool>(m_data) ? "True" : "False";
    case VarType::ByteString: {
        // Bytes are turned into UTF-8 through their code page, code page 0 standing for the ANSI
        // code page.
        return CodePageToWide(ByteData(), m_codePage == 0 ? AnsiCodePage() : m_codePage);
    }
    case VarType::WideString: return WideText();
    case VarType::Dispatch:
    case VarType::Array: break;
    }
    throw EVariantTypeCastError("Invalid variant type conversion");
}

std::int64_t Variant::ToInt64() const
{
    switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Integer: return std::get<std::int64_t>(m_data);
    case VarType::Float: return RoundToInt64(std::get<double>(m_data), "Double");
    case VarType::Date: return RoundToInt64(std::get<DateValue>(m_data).Days, "Date");
    // True is -1, as in the run-time's booleans; the same holds in ToFloat.
    case VarType::Boolean: return std::get<bool>(m_data) ? -1 : 0;
    case VarType::ByteString:
    case VarType::WideString: {
        const std::string text = ToString();
        std::int64_t i = 0;
        double f = 0;
        // An integer parse comes first so large integers stay exact; only then is the text read as
        // a float and rounded, so "2.5" gives 2.
        if (ParseInteger(text, i))
            return i;
        if (ParseFloat(text, f))
            return RoundToInt64(f, "String");
        // After both numeric parses, "true" or "false" in any ASCII case is accepted.
        if (SameTextAscii(Trim(text), "True"))
            return -1;
        if (SameTextAscii(Trim(text), "False"))
            return 0;
        ThrowCast("Integer");
    }
    default: ThrowCast("Integer");
    }
}

int Variant::ToInt() const
{
    const std::int64_t value = ToInt64();
    // ToInt64 has already rounded and range-checked; this adds the narrower int range.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw EVariantTypeCastError("Could not convert variant of type (" + std::string(VarTypeName(Type())) +
                                    ") into type (Integer): overflow");
    return static_cast<int>(value);
}

double Variant::ToFloat() const
{
    switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Integer: return static_cast<double>(std::get<std::int64_t>(m_data));
    case VarType::Float: return std::get<double>(m_data);
    case VarType::Date: return std::get<DateValue>(m_data).Days;
    case VarType::Boolean: return std::get<bool>(m_data) ? -1 : 0;
    case VarType::ByteString:
    case VarType::WideString: {
        const std::string text = ToString();
        double f = 0;
        if (ParseFloat(text, f))
            return f;
        if (SameTextAscii(Trim(text), "True"))
            return -1;
        if (SameTextAscii(Trim(text), "False"))
            return 0;
        ThrowCast("Double");
    }
    default: ThrowCast("Double");
    }
}

double Variant::ToDate() const
{
    switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Integer:
    case VarType::Float:
    // Date is stored as days, so numbers pass through ToFloat unchanged; Boolean has no case here
    // and throws.
    case VarType::Date: return ToFloat();
    case VarType::ByteString:
    case VarType::WideString: {
        const std::string text = ToString();
        double d = 0;
        // A date text is tried before a plain number, so "2024-01-02" is not read as a
        // subtraction-looking float failure.
        if (ParseDateText(text, d) || ParseFloat(text, d))
            return d;
        ThrowCast("Date");
    }
    default: ThrowCast("Date");
    }
}

bool Variant::ToBool() const
{
    switch (Type()) {
    case VarType::Empty: return false;
    case VarType::Integer: return std::get<std::int64_t>(m_data) != 0;
    case VarType::Float: return std::get<double>(m_data) != 0;
    case VarType::Date: return std::get<DateValue>(m_data).Days != 0;
    case VarType::Boolean: return std::get<bool>(m_data);
    case VarType::ByteString:
    case VarType::WideString: {
        // Unlike the numeric conversions, the words are tried before the number here.
        const std::string text = ToString();
        if (SameTextAscii(Trim(text), "True"))
            return true;
        if (SameTextAscii(Trim(text), "False"))
            return false;
        double f = 0;
        if (ParseFloat(text, f))
            return f != 0;
        ThrowCast("Boolean");
    }
    default: ThrowCast("Boolean");
    }
}

DispatchPtr Variant::ToDispatch() const
{
    if (Type() == VarType::Dispatch)
        return std::get<DispatchPtr>(m_data);
    // Empty converts to a null object; every other kind but Dispatch throws.
    if (IsEmpty())
        return nullptr;
    ThrowCast("Dispatch");
}

const std::string& Variant::WideText() const
{
    if (Type() != VarType::WideString)
        ThrowCast("OleStr");
    // Both string kinds hold std::string, so the alternative is picked by index rather than by
    // type.
    return std::get<std::size_t(VarType::WideString)>(m_data);
}

const std::string& Variant::ByteData() const
{
    if (Type() != VarType::ByteString)
        ThrowCast("String");
    return std::get<std::size_t(VarType::ByteString)>(m_data);
}

int Variant::ByteCodePage() const
{
    if (Type() != VarType::ByteString)
        ThrowCast("String");
    // The stored code page, 0 included; it is not replaced by the ANSI code page here.
    return m_codePage;
}

ByteText Variant::Bytes() const
{
    return {ByteData(), m_codePage};
}

const Variant::ArrayData& Variant::ArrayRead() const
{
    if (Type() != VarType::Array)
        throw EVariantError("Variant is not an array");
    return *std::get<ArrayRef>(m_data).Get();
}

Variant::ArrayData& Variant::ArrayWrite()
{
    if (Type() != VarType::Array)
        throw EVariantError("Variant is not an array");
    ArrayRef& ref = std::get<ArrayRef>(m_data);
    // Copy on write: a shared block is copied so the change reaches only this Variant, and the
    // copy's sole holder is this one.
    if (ref.Get()->Refs.load(std::memory_order_acquire) > 1)
        ref = ref.Get()->Copied();
    return *ref.Get();
}

int Variant::DimCount() const
{
    // A non-array reports 0 rather than throwing.
    return IsArray() ? ArrayRead().Dims : 0;
}

ArrayBounds Variant::Bounds(int dim) const
{
    const ArrayData& a = ArrayRead();
    // Dimensions are numbered from 1.
    if (dim < 1 || dim > a.Dims)
        throw EVariantBoundsError("Variant array dimension " + std::to_string(dim) + " out of range");
    return a.Bounds[dim - 1];
}

std::size_t Variant::ElementCount() const
{
    // All elements, rows times columns for two dimensions.
    return ArrayRead().Count;
}

namespace {
std::size_t Offset(const ArrayBounds* bounds, int dims, int first, int second)
{
    const auto out = [] { return EVariantBoundsError("Variant or safe array index out of bounds"); };
    if (first < bounds[0].Low || first > bounds[0].High)
        throw out();
    if (dims == 1)
        return static_cast<std::size_t>(first - bounds[0].Low);
    if (second < bounds[1].Low || second > bounds[1].High)
        throw out();
    // The first index varies fastest: bounds 1..3 by 0..1 put At(2, 1) at (2 - 1) + (1 - 0) * 3 =
    // 4.
    return static_cast<std::size_t>(first - bounds[0].Low) +
           static_cast<std::size_t>(second - bounds[1].Low) * static_cast<std::size_t>(bounds[0].Count());
}
} // namespace

const Variant& Variant::operator[](int index) const
{
    const ArrayData& a = ArrayRead();
    if (a.Dims != 1)
        throw EVariantBoundsError("Variant array has two dimensions; one index given");
    return a.Items()[Offset(a.Bounds, 1, index, 0)];
}

Variant& Variant::operator[](int index)
{
    // Check against the shared data first, so an index error does not detach.
    const ArrayData& r = ArrayRead();
    if (r.Dims != 1)
        throw EVariantBoundsError("Variant array has two dimensions; one index given");
    const std::size_t offset = Offset(r.Bounds, 1, index, 0);
    // ArrayWrite may copy the block, so the offset from the shared block is applied to whichever
    // block it returns; the bounds are the same in both.
    return ArrayWrite().Items()[offset];
}

const Variant& Variant::At(int first, int second) const
{
    const ArrayData& a = ArrayRead();
    if (a.Dims != 2)
        throw EVariantBoundsError("Variant array has one dimension; two indices given");
    return a.Items()[Offset(a.Bounds, 2, first, second)];
}

Variant& Variant::At(int first, int second)
{
    const ArrayData& r = ArrayRead();
    if (r.Dims != 2)
        throw EVariantBoundsError("Variant array has one dimension; two indices given");
    // The same order as operator[]: a bad pair of indices throws before any copy is made.
    const std::size_t offset = Offset(r.Bounds, 2, first, second);
    return ArrayWrite().Items()[offset];
}

void Variant::RedimHigh(int newHigh)
{
    // The block is unshared before its bounds or elements change.
    ArrayData& a = ArrayWrite();
    ArrayBounds& last = a.Bounds[a.Dims - 1];
    if (ArrayBounds{last.Low, newHigh}.Count() < 0)
        throw EVariantBoundsError("Variant array bounds error: high bound " + std::to_string(newHigh) +
                                  " below low bound " + std::to_string(last.Low));
    // The last dimension varies slowest, so growing or shrinking it only
    // appends or drops whole slices at the end. A block grows by at least
    // half again, so growing one element at a time stays linear.
    const std::size_t slice = a.Dims == 1 ? 1 : static_cast<std::size_t>(a.Bounds[0].Count());
    // E.g. bounds 0..2 by 0..1 with newHigh 3: slice 3 times 4 rows gives 12 elements.
    const std::size_t count = slice * static_cast<std::size_t>(ArrayBounds{last.Low, newHigh}.Count());
    if (count <= a.Capacity) {
        // Fits in the current block: the tail is made Empty or unmade in place, and Capacity is
        // kept for later growth.
        a.Resize(count);
        last.High = newHigh;
        return;
    }
    // From capacity 6 to 12 elements the new room is max(12, 9) = 12; from 4 to 5 it is max(5, 6)
    // = 6.
    ArrayRef grown = a.Moved(std::max(count, a.Capacity + a.Capacity / 2));
    grown.Get()->Resize(count);
    grown.Get()->Bounds[a.Dims - 1].High = newHigh;
    // The old block is released here, unmaking the moved-from elements left in it.
    std::get<ArrayRef>(m_data) = std::move(grown);
}

std::span<const Variant> Variant::Elements() const
{
    return ArrayRead().Span();
}

std::span<Variant> Variant::MutableElements()
{
    // Detaches first, like every other writer, so changes through the span stay in this Variant.
    return ArrayWrite().Span();
}

bool Variant::operator==(const Variant& other) const
{
    if (Type() != other.Type())
        return false;
    // Equal bytes under different code pages are unequal.
    if (Type() == VarType::ByteString && m_codePage != other.m_codePage)
        return false;
    if (Type() != VarType::Array)
        return m_data == other.m_data;
    const ArrayData& a = ArrayRead();
    const ArrayData& b = other.ArrayRead();
    // Two Variants sharing one block are equal without comparing elements.
    if (&a == &b)
        return true;
    if (a.Dims != b.Dims || a.Bounds[0] != b.Bounds[0] || (a.Dims == 2 && a.Bounds[1] != b.Bounds[1]))
        return false;
    // Bounds match by now, so the spans have equal lengths and are compared element by element
    // with this same operator.
    return std::ranges::equal(a.Span(), b.Span());
}

} // namespace qv
