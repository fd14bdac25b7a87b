#pragma once

#include "outside/QVDownLoad/UpdateList.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Fetching from the client's update source with libcurl: an https address
// (its certificate verified), a file:// folder, or a plain http address when
// the administrator allows it. Every failure raises UpdateError.
namespace qv::update {

// The configured source as an address ending in '/'.
std::string SourceAddress();
// The address of a path below the source address, each segment escaped.
std::string AddressBelow(const std::string& base, const std::string& relativePath);

struct Transfer
{
    std::uint64_t Received = 0;
    long Status = 0; // the HTTP status, 0 for a folder
};

// Writes what the address holds into the file; more than maxBytes is
// refused.
Transfer FetchToFile(const std::string& address, std::FILE* file, std::uint64_t maxBytes,
                     long timeoutSeconds);

// The source's update list, its signature checked against the client's
// trusted key(s).
UpdateList FetchSignedList(const std::string& base, long timeoutSeconds);

} // namespace qv::update
