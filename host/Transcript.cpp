/*
 * Builds transcript events as one-line JSON objects by appending text to a string, and writes each
 * as a line. The constructor adds the "event" member first; every later member goes through Name,
 * which puts a comma before the key unless only the opening brace is there, then the key and a
 * colon, and the caller appends the value. Line adds the closing brace to a copy, so an event can
 * keep growing after it is written.
 */
#include "host/Transcript.h"

namespace halvex::host {

namespace {

// A variant whose canonical JSON cannot be written (it never raises today)
// must still leave a line that parses.
std::string JsonOf(const qv::Variant& value)
{
    // On failure the value becomes a JSON string of the message in angle brackets, so the member
    // still holds valid JSON.
    try {
        return value.ToJson();
    } catch (const std::exception& e) {
        return qv::Variant(std::string("<") + e.what() + ">").ToJson();
    }
}

} // namespace

void TranscriptEvent::Name(const char* name)
{
    // A size of 1 means the line holds only "{", so the first member gets no comma.
    if (m_line.size() > 1)
        m_line += ',';
    m_line += qv::Variant(name).ToJson();
    m_line += ':';
}

TranscriptEvent& TranscriptEvent::Text(const char* name, const std::string& value)
{
    Name(name);
    m_line += qv::Variant(value).ToJson();
    return *this;
}

TranscriptEvent& TranscriptEvent::Number(const char* name, long long value)
{
    Name(name);
    m_line += std::to_string(value);
    return *this;
}

TranscriptEvent& TranscriptEvent::Flag(const char* name, bool value)
{
    Name(name);
    m_line += value ? "true" : "false";
    return *this;
}

TranscriptEvent& TranscriptEvent::Value(const char* name, const qv::Variant& value)
{
    Name(name);
    m_line += JsonOf(value);
    return *this;
}

TranscriptEvent& TranscriptEvent::Texts(const char* name, const std::vector<std::string>& values)
{
    Name(name);
    m_line += '[';
    // Elements are joined by commas, so {"a","b"} gives ["a","b"] and an empty list gives [].
    for (std::size_t i = 0; i < values.size(); ++i)
        m_line += (i ? "," : "") + qv::Variant(values[i]).ToJson();
    m_line += ']';
    return *this;
}

TranscriptEvent& TranscriptEvent::Values(const char* name, const std::vector<qv::Variant>& values)
{
    Name(name);
    m_line += '[';
    for (std::size_t i = 0; i < values.size(); ++i)
        m_line += (i ? "," : "") + JsonOf(values[i]);
    m_line += ']';
    return *this;
}

void Transcript::Write(const TranscriptEvent& event)
{
    // Flushing after each line lets a reader following the stream see the event before the program
    // goes on.
    m_out << event.Line() << '\n';
    m_out.flush();
}

} // namespace halvex::host
