/*
 * Keeps the server's secret for signing web view addresses, and makes and checks the tokens.
 * InFolder loads the 64-hex-digit key from a folder, creating it when it is absent. Sign runs
 * HMAC-SHA256 over length-prefixed fields plus the expiry; Matches rebuilds the expected token for
 * the expiry that a token claims and compares the two in constant time. Report-view and calendar
 * tokens begin with different label fields, so one kind never passes as the other.
 */
#include "server/http/ViewToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace halvex::server::http {

namespace {

namespace fs = std::filesystem;

// 32 random bytes, kept in the file as 64 lower-case hex digits and a newline.
constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyFile = ".report-view-key";

std::string Hex(const unsigned char* data, std::size_t size)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::string ReadKey(const fs::path& file)
{
    // O_NOFOLLOW makes open fail on a symbolic link. Any failure to open returns empty, which
    // InFolder takes as no key yet, and it makes one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    // Room for the 64 digits and up to two line-end bytes, read in a single call.
    char buffer[2 * kKeyBytes + 2] = {};
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string key(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    // Anything but exactly 64 lower-case hex digits, after trailing line ends are stripped, raises
    // instead of being used as the key.
    if (key.size() != 2 * kKeyBytes ||
        key.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw std::runtime_error("The web view's key " + file.string() +
                                 " is damaged: delete it and a new one is made");
    return key;
}

// Writes a new key beside the file and links it in place, so that two
// servers starting at once end up with the same key.
void MakeKey(const fs::path& file)
{
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("No random bytes for the web view's key");
    const std::string text = Hex(bytes, sizeof bytes) + "\n";
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 0600
    if (fd < 0)
        throw std::runtime_error("The web view's key cannot be made in " +
                                 file.parent_path().string() + ": " + std::strerror(errno));
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when another server linked its key first. That counts as success, and
    // InFolder then reads whichever key is in place.
    const bool linked =
        written && (::link(temporary.c_str(), file.c_str()) == 0 || errno == EEXIST);
    // errno is saved before unlink, which can overwrite it; the temporary name is removed whether
    // or not the link was made.
    const int error = errno;
    ::unlink(temporary.c_str());
    if (!linked)
        throw std::runtime_error("The web view's key " + file.string() +
                                 " cannot be written: " + std::strerror(error));
}

// Length prefixes keep field boundaries apart: ("ab","c") gives "2:ab1:c" and ("a","bc") gives
// "1:a2:bc".
std::string Field(const std::string& text)
{
    return std::to_string(text.size()) + ":" + text;
}

} // namespace

ViewTokenKey ViewTokenKey::InFolder(const std::string& folder)
{
    if (folder.empty())
        throw std::runtime_error("The web view has no folder for its key");
    std::error_code error;
    // A failure here is ignored; opening or making the key file below reports it.
    fs::create_directories(folder, error);
    const fs::path file = fs::path(folder) / kKeyFile;
    std::string key = ReadKey(file);
    if (key.empty()) {
        MakeKey(file);
        key = ReadKey(file);
    }
    if (key.empty())
        throw std::runtime_error("The web view's key " + file.string() + " cannot be read");
    return ViewTokenKey(key);
}

std::string ViewTokenKey::Sign(const std::string& message, std::int64_t expires) const
{
    const std::string expiry = std::to_string(expires);
    // The expiry is signed too, so changing the number in front of the dot breaks the HMAC.
    const std::string signedText = message + Field(expiry);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()),
              reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), mac,
              &size))
        throw std::runtime_error("The web view's token cannot be signed");
    // SHA-256 gives 32 bytes, so the token is the expiry, a dot and 64 hex digits.
    return expiry + "." + Hex(mac, size);
}

bool ViewTokenKey::Matches(const std::string& token, std::int64_t now,
                           const std::function<std::string(std::int64_t)>& expected) const
{
    const auto dot = token.find('.');
    // The dot must follow 1 to 18 characters. Since they are then checked to be digits, and 18
    // decimal digits always fit in int64, stoll cannot overflow.
    if (dot == std::string::npos || dot == 0 || dot > 18)
        return false;
    const std::string expiry = token.substr(0, dot);
    if (expiry.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::int64_t expires = std::stoll(expiry);
    const std::string wanted = expected(expires);
    // Lengths are compared first because CRYPTO_memcmp compares a fixed size; the expiry must be
    // strictly after now.
    return expires > now && token.size() == wanted.size() &&
           CRYPTO_memcmp(token.data(), wanted.data(), token.size()) == 0;
}

std::string ViewTokenKey::Token(const std::string& jobId, const JobRecord& job,
                                std::int64_t expires) const
{
    // The leading "report-view" label keeps these signatures distinct from calendar tokens made
    // with the same key.
    return Sign(Field("report-view") + Field(jobId) + Field(job.UserCode) + Field(job.CompanyCode) +
                    Field(job.CompanyDb),
                expires);
}

std::string ViewTokenKey::TokenFromNow(const std::string& jobId, const JobRecord& job) const
{
    return Token(jobId, job, UnixNow() + kViewTokenSeconds);
}

bool ViewTokenKey::Accepts(const std::string& token, const std::string& jobId, const JobRecord& job,
                           std::int64_t now) const
{
    // The expected token is rebuilt from the job's stored record, so a change to its user, company
    // or database makes earlier tokens fail.
    return Matches(token, now, [&](std::int64_t expires) { return Token(jobId, job, expires); });
}

std::string ViewTokenKey::CalendarToken(const std::string& user, const std::string& company,
                                        const std::string& companyDb, std::int64_t expires) const
{
    return Sign(Field("calendar") + Field(user) + Field(company) + Field(companyDb), expires);
}

std::string ViewTokenKey::CalendarTokenFromNow(const std::string& user, const std::string& company,
                                               const std::string& companyDb) const
{
    return CalendarToken(user, company, companyDb, UnixNow() + kCalendarTokenSeconds);
}

bool ViewTokenKey::AcceptsCalendar(const std::string& token, const std::string& user,
                                   const std::string& company, const std::string& companyDb,
                                   std::int64_t now) const
{
    return Matches(token, now, [&](std::int64_t expires) {
        return CalendarToken(user, company, companyDb, expires);
    });
}

std::int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace halvex::server::http
