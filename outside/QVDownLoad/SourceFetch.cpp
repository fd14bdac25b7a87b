/*
 * Fetches from the configured update source with libcurl: the signed update list and its signature
 * as bounded text, and packages straight into an open file. Every transfer goes through one Sink,
 * which caps the bytes accepted so that an oversized answer ends the transfer instead of filling
 * memory or disk. SourceAddress turns the configuration into a base address ending in a slash, and
 * AddressBelow escapes a listed path below it. FetchSignedList verifies the list text against the
 * configured public key before it parses it.
 */
#include "outside/QVDownLoad/SourceFetch.h"

#include "outside/QVDownLoad/UpdateSource.h"
#include "platform/core/AsciiCase.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace qv::update {

namespace {

// A list names a few entries per package; a megabyte is thousands of them.
constexpr std::size_t kMaxListBytes = 4u << 20;
// Caps on the two texts of the signed list: 4 MiB for the list, 1024 bytes for its signature.
constexpr std::size_t kMaxSignatureBytes = 1024;

using Curl = std::unique_ptr<CURL, void (*)(CURL*)>;

// Where one transfer's bytes go, and how many of them may arrive.
struct Sink
{
    // Received counts only bytes accepted, so it never exceeds Limit.
    std::FILE* File = nullptr; // else into Text
    std::string Text;
    std::uint64_t Received = 0;
    std::uint64_t Limit = 0;
    bool TooLarge = false;
};

size_t Write(char* data, size_t size, size_t count, void* target)
{
    Sink& sink = *static_cast<Sink*>(target);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
    // Written as a subtraction so it cannot overflow; Received never exceeds Limit, so Limit -
    // Received cannot wrap. With Limit 100 and Received 90, a 20-byte chunk is refused.
    if (bytes > sink.Limit - sink.Received) {
        sink.TooLarge = true;
        // Any count other than the bytes given makes libcurl abort with a write error; a short
        // fwrite ends it the same way.
        return 0; // ends the transfer
    }
    sink.Received += bytes;
    if (!sink.File) {
        sink.Text.append(data, bytes);
        return bytes;
    }
    return std::fwrite(data, 1, bytes, sink.File);
}

// Runs one transfer into the sink and returns the bytes received and the response status; throws
// UpdateError when the answer is too large or the transfer fails.
Transfer Fetch(const std::string& address, Sink& sink, long timeoutSeconds)
{
    Curl curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw UpdateError("the download cannot be started");
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    // Only these schemes are followed, also on redirects.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    // A source signed by a private authority names its certificate.
    if (const std::string authority = ConfiguredValue("CaFile", ""); !authority.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.c_str());
    // An HTTP status of 400 or more fails the transfer instead of delivering the error page as
    // content.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds > 0 ? timeoutSeconds : 60L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(curl.get());
    Transfer transfer;
    transfer.Received = sink.Received;
    // The status is read before any error is raised; it stays as initialised when no response
    // came.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &transfer.Status);
    // Checked before the result: the write error libcurl reports here says less than the size
    // limit.
    if (sink.TooLarge)
        throw UpdateError(address + ": is larger than the " + std::to_string(sink.Limit) +
                          " bytes expected");
    if (result != CURLE_OK)
        throw UpdateError(address + ": " + (*curlError ? curlError : curl_easy_strerror(result)));
    return transfer;
}

std::string FetchText(const std::string& address, std::size_t maxBytes, long timeoutSeconds)
{
    Sink sink;
    sink.Limit = maxBytes;
    Fetch(address, sink, timeoutSeconds);
    return std::move(sink.Text);
}

} // namespace

std::string SourceAddress()
{
    const std::string source = ConfiguredSource();
    if (source.empty())
        throw UpdateError("no update source is configured ([Update] Source in HalvexC.ini)");
    const std::string lower = LowerAscii(source);
    std::string base;
    if (lower.rfind("https://", 0) == 0) {
        base = source;
    } else if (lower.rfind("http://", 0) == 0) {
        // The list is signed either way; plain http is still refused unless
        // the administrator allows it for a mirror on the local network.
        if (!PlainHttpAllowed())
            throw UpdateError("the update source \"" + source +
                              "\" is plain http, which is refused; use https, or allow "
                              "http for a local mirror ([Update] AllowHttp=1)");
        base = source;
    } else if (const std::string folder = SourceFolder(source); !folder.empty()) {
        base = "file://" + folder;
    } else {
        throw UpdateError("the update source \"" + source +
                          "\" is neither an https address nor a file:// folder");
    }
    // Every base ends in a slash, so list and package names can be appended directly.
    if (base.back() != '/')
        base += '/';
    return base;
}

// Escapes each slash-separated segment on its own and keeps the slashes: "new pkg/a b.zip" becomes
// "new%20pkg/a%20b.zip". A trailing slash gives an empty last segment and stays; a segment that
// cannot be escaped is appended as it is.
std::string AddressBelow(const std::string& base, const std::string& relativePath)
{
    std::string address = base;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        const std::size_t slash = std::min(relativePath.find('/', start), relativePath.size());
        const std::string segment = relativePath.substr(start, slash - start);
        std::unique_ptr<char, void (*)(void*)> escaped(
            curl_easy_escape(nullptr, segment.c_str(), static_cast<int>(segment.size())),
            curl_free);
        address += escaped ? escaped.get() : segment;
        if (slash < relativePath.size())
            address += '/';
        start = slash + 1;
    }
    return address;
}

// The package's listed size is the limit, so nothing beyond it reaches the file.
Transfer FetchToFile(const std::string& address, std::FILE* file, std::uint64_t maxBytes,
                     long timeoutSeconds)
{
    Sink sink;
    sink.File = file;
    sink.Limit = maxBytes;
    return Fetch(address, sink, timeoutSeconds);
}

// The key is checked before anything is fetched; fetch errors of the list or the signature come
// back with one prefix.
UpdateList FetchSignedList(const std::string& base, long timeoutSeconds)
{
    const std::string publicKey = ConfiguredPublicKey();
    if (publicKey.empty())
        throw UpdateError(
            "no update signing key is configured ([Update] PublicKey in HalvexC.ini)");
    std::string text, signature;
    try {
        text = FetchText(base + kListFile, kMaxListBytes, timeoutSeconds);
        signature = FetchText(base + kSignatureFile, kMaxSignatureBytes, timeoutSeconds);
    } catch (const UpdateError& e) {
        throw UpdateError(std::string("the signed update list cannot be fetched: ") + e.what());
    }
    // The text is verified before it is parsed.
    VerifyText(text, signature, publicKey);
    return ParseList(text);
}

} // namespace qv::update
