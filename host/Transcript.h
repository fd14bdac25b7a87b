#pragma once

#include "platform/core/Variant.h"

#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace halvex::host {

// One transcript event: a JSON object on one line, its members in the order
// they are added. Variants are written in their canonical JSON.
class TranscriptEvent
{
public:
    explicit TranscriptEvent(const char* event) { Text("event", event); }
    TranscriptEvent& Text(const char* name, const std::string& value);
    TranscriptEvent& Text(const char* name, const QString& value)
    {
        return Text(name, value.toStdString());
    }
    TranscriptEvent& Text(const char* name, const char* value)
    {
        return Text(name, std::string(value));
    }
    TranscriptEvent& Number(const char* name, long long value);
    TranscriptEvent& Flag(const char* name, bool value);
    TranscriptEvent& Value(const char* name, const qv::Variant& value);
    TranscriptEvent& Texts(const char* name, const std::vector<std::string>& values);
    TranscriptEvent& Values(const char* name, const std::vector<qv::Variant>& values);
    std::string Line() const { return m_line + "}"; }

private:
    void Name(const char* name);
    std::string m_line = "{";
};

// Where the events go: one line each, flushed at once so that a reader sees
// every event before the program goes on.
class Transcript
{
public:
    explicit Transcript(std::ostream& out) : m_out(out) {}
    void Write(const TranscriptEvent& event);

private:
    std::ostream& m_out;
};

} // namespace halvex::host
