#pragma once

#include "server/ReportStore.h"

#include <string>
#include <vector>

namespace halvexctl {

// Older condition forms sent every text of a request through a byte tunnel:
// the text became bytes of the client's ANSI code page (BIG5 on a 950
// client, CP1252 on a 437 one) and those bytes were read as GBK. The server
// kept the result, so such texts are stored garbled, and where the tunnel met
// bytes GBK does not define it put '?' in place of what it lost.
//
// A stored text T came through the tunnel from a client's code page when T's
// GBK bytes decode in that code page to a text T' that the tunnel turns back
// into T exactly; T' is then what the client sent. A text with a '?' may have
// lost a character on the way and cannot be turned back exactly.
//
// Short texts are often ambiguous: the garbled form of a name may itself be
// a text the client could have sent. The tunnel garbled whole requests, so a
// record is judged as a whole: it came through the tunnel when at least one
// of its texts is garbled beyond doubt (one the client's code page cannot
// hold) and none is one the tunnel cannot have given; then all its texts
// that fit are turned back.

enum class TextFinding {
    Unchanged,  // ASCII, or the tunnel left it as it was
    Repairable, // came through the tunnel; Repaired holds the text sent
    Lossy,      // came through the tunnel, but a '?' may stand for a lost character
    Foreign,    // not a text the tunnel gives from that code page
};

struct TextRepair
{
    TextFinding Finding = TextFinding::Unchanged;
    std::string Repaired;
    // Repairable or lossy, and not a text the client's code page holds: the
    // tunnel's mark beyond doubt.
    bool Evident = false;
};

// `ansiCodePage` is the client's ANSI code page: 950, or 1252 for a "437" client.
TextRepair RepairTunnelledText(const std::string& text, int ansiCodePage);

// One text of a record that the repair changes, or the reason it cannot.
struct FieldChange
{
    std::string Field; // "user_code", "request[1][2][0]", "vcondition"
    std::string Before;
    std::string After;
};

// The verdict on one stored record: left alone (it did not come through the
// tunnel), repairable (all its changed texts are in Changes), or not
// repairable (Reason says why; it is left as it is).
struct RecordRepair
{
    bool Touched = false; // some text of it came through the tunnel
    std::string Reason;   // empty when it can be repaired
    std::vector<FieldChange> Changes;
};

RecordRepair RepairJob(const halvex::server::JobRecord& job, int ansiCodePage,
                       halvex::server::JobRecord& repaired);
RecordRepair RepairScheme(const halvex::server::SchemeRecord& scheme, int ansiCodePage,
                          halvex::server::SchemeRecord& repaired);

} // namespace halvexctl
