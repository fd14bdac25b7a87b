/*
 * Hashes and checks passwords with PBKDF2-HMAC-SHA256, and wraps the report server's dispatch
 * object so that each call acts only for the signed-in user. HashPassword and PasswordMatches
 * share one text format: the algorithm name, the iteration count, the hex salt and the hex hash,
 * joined by '$'. CheckUserPassword reads the stored text and the active flag from the company
 * database and passes the text to PasswordMatches. BindToUser returns a UserBoundServer whose
 * Invoke asks Refusal for an error text per method and forwards the call to the inner object only
 * when that text is empty; methods Refusal does not name are refused.
 */
#include "server/ClientAuthentication.h"

#include "host/ErpStore.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/Variant.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace halvex::server {

namespace {

// Iteration count written into new hashes; checking uses the count each stored text carries, so
// changing this affects only passwords hashed afterwards.
constexpr int kIterations = 60'000;
// Length of the SHA-256 derived key; PasswordMatches also requires the stored hash to decode to
// exactly this many bytes before comparing.
constexpr std::size_t kHashBytes = 32;
// One text for an unknown user, a wrong password, an inactive user and an empty user name alike.
constexpr const char* kRefused = "The user name or password is not valid";

// Lower-case hex, two digits per byte, high nibble first: byte 0xA5 becomes "a5".
std::string Hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Reverse of Hex; only lower-case digits are accepted, so an upper-case stored text fails to
// decode. Returns false on an odd length or a bad pair.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        // The pair has already been checked to be two hex digits, so stoi cannot throw here.
        bytes.push_back(static_cast<unsigned char>(std::stoi(pair, nullptr, 16)));
    }
    return true;
}

// Runs PBKDF2 with HMAC-SHA256 into a 32-byte buffer; a failure reported by OpenSSL becomes a
// runtime_error rather than a false result.
std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations)
{
    std::vector<unsigned char> hash(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()),
                          hash.data()) != 1)
        throw std::runtime_error("the password cannot be hashed");
    return hash;
}

} // namespace

std::string HashPassword(const std::string& password)
{
    // A fresh 16-byte random salt per call, so hashing the same password twice gives two different
    // texts.
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random salt for the password");
    const auto hash = Derive(password, salt, kIterations);
    // Result shape: "pbkdf2-sha256$60000$" then 32 hex digits of salt, "$", and 64 hex digits of
    // hash.
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Hex(hash.data(), hash.size());
}

// A malformed stored text gives false rather than an exception; only Derive can still throw.
bool PasswordMatches(const std::string& password, const std::string& stored)
{
    // pbkdf2-sha256$ITERATIONS$SALT$HASH
    const auto first = stored.find('$');
    const auto second = stored.find('$', first + 1);
    const auto third = stored.find('$', second + 1);
    // All three separators must be present and the prefix must be exactly the algorithm name; any
    // other scheme counts as a mismatch.
    if (first == std::string::npos || second == std::string::npos || third == std::string::npos ||
        stored.substr(0, first) != "pbkdf2-sha256")
        return false;
    int iterations = 0;
    try {
        // stoi throws on a non-numeric or out-of-range count; that is caught and treated as a
        // mismatch.
        iterations = std::stoi(stored.substr(first + 1, second - first - 1));
    } catch (const std::exception&) {
        return false;
    }
    std::vector<unsigned char> salt, expected;
    // The bounds cap how much work a stored text can demand, and the fixed hash length keeps the
    // comparison below within both buffers.
    if (iterations < 1 || iterations > 10'000'000 || !FromHex(stored.substr(second + 1, third - second - 1), salt) ||
        !FromHex(stored.substr(third + 1), expected) || expected.size() != kHashBytes)
        return false;
    const auto hash = Derive(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(hash.data(), expected.data(), kHashBytes) == 0;
}

// known starts false and isActive true: a database with no QVRMA table leaves the user active and
// the company "".
std::string CheckUserPassword(const std::string& companyDatabaseFile, const std::string& user,
                              const std::string& password)
{
    std::string stored;
    std::string company;
    bool known = false;
    bool isActive = true;
    try {
        // Opened read-only; the handle is released when the try block ends, before the password is
        // derived.
        const auto db = host::ErpStore::Open(companyDatabaseFile, host::ErpStore::Access::ReadOnly);
        // A company without passwords lets nobody sign in.
        if (db->HasTable("QVRPW")) {
            host::ErpStatement pw(*db, "SELECT PW002 FROM QVRPW WHERE PW001 = ?1");
            pw.Bind(1, user);
            // Only the first matching row's PW002 is used.
            known = pw.Step();
            if (known)
                stored = pw.Text(0);
        }
        if (db->HasTable("QVRMA")) {
            host::ErpStatement ma(*db, "SELECT * FROM QVRMA WHERE MA001 = ?1");
            ma.Bind(1, user);
            // Once QVRMA exists, the user is inactive unless a row is found whose MA007 is exactly
            // "Y"; a missing row refuses the user.
            isActive = false;
            if (ma.Step())
                for (int column = 0; column < ma.ColumnCount(); ++column) {
                    const std::string name = ma.ColumnName(column);
                    if (qv::SameTextAscii(name, "MA007"))
                        isActive = ma.Text(column) == "Y";
                    else if (qv::SameTextAscii(name, "MA006"))
                        company = ma.Text(column);
                }
        }
    } catch (const host::EErpStoreError& e) {
        // A read failure raises its own text, distinct from kRefused.
        throw qv::EOleError("The company database cannot be read to check the user: " +
                            std::string(e.what()));
    }
    // The hash is computed for unknown users too: the time taken tells nothing.
    const bool matches = PasswordMatches(password, known ? stored : HashPassword(""));
    // An empty user name is refused even when a row and a matching password were found.
    if (!known || !matches || !isActive || user.empty())
        throw qv::EOleError(kRefused);
    return company;
}

namespace {

// Decorator over the inner dispatch object; it holds only the identity fixed at construction and
// keeps no state between calls.
class UserBoundServer final : public qv::Dispatch
{
public:
    UserBoundServer(qv::DispatchPtr inner, SignedInUser user, JobOwnerLookup jobOwner)
        : m_inner(std::move(inner)), m_user(std::move(user.User)),
          m_companyDb(std::move(user.CompanyDb)), m_company(std::move(user.Company)),
          m_jobOwner(std::move(jobOwner))
    {
    }

    // The arguments reach the inner object unchanged, by the same reference.
    qv::Variant Invoke(std::string_view name, std::vector<qv::Variant>& args) override
    {
        const std::string method(name);
        if (const std::string refusal = Refusal(method, args); !refusal.empty()) {
            // Scheme calls answer their error text as the form expects; the
            // others raise, as a call the server refuses does.
            if (qv::SameTextAscii(method, "LoadTable") || qv::SameTextAscii(method, "InsertConTable") ||
                qv::SameTextAscii(method, "DeleteConTable") || qv::SameTextAscii(method, "ChangeConName"))
                return qv::Variant(refusal);
            throw qv::EOleError(refusal);
        }
        return m_inner->Invoke(name, args);
    }
    // The class name is the inner object's, so clients see no difference.
    std::string ClassName() const override { return m_inner->ClassName(); }

private:
    // The user element of an array argument; "" when it has no such element.
    static std::string UserAt(const qv::Variant& value, int offset)
    {
        // The offset counts from the array's low bound; a non-array or a too-short array yields
        // "", which differs from any non-empty signed-in user, so CheckUser refuses.
        if (!value.IsArray() || value.HighBound() < value.LowBound() + offset)
            return "";
        return value[value.LowBound() + offset].ToString();
    }

    std::string Other(const std::string& what) const
    {
        return "User " + m_user + " may not use " + what + " of another user";
    }

    std::string CheckUser(const std::string& named, const std::string& what) const
    {
        // Exact, case-sensitive comparison, unlike the company and company-database checks.
        return named == m_user ? "" : Other(what);
    }

    std::string CheckJob(const std::vector<qv::Variant>& args) const
    {
        // A call with no arguments is not refused here; the inner object answers it.
        if (args.empty())
            return "";
        // The job id is the first argument's text; the lookup is the callback given to BindToUser.
        const std::string owner = m_jobOwner(args[0].ToString());
        // A job that does not exist is for the object to answer.
        return owner.empty() || owner == m_user ? "" : Other("the job " + args[0].ToString());
    }

    // The company database a call names must be the one the user signed in to.
    std::string CheckCompanyDb(const std::string& named) const
    {
        // An empty signed-in database turns this check off; names compare ignoring ASCII case, so
        // "ACME.db" and "acme.DB" match.
        if (m_companyDb.empty() || qv::SameTextAscii(named, m_companyDb))
            return "";
        return "User " + m_user + " may not use the company database " + named + "; signed in to " +
               m_companyDb;
    }

    std::string CheckCompany(const std::string& named) const
    {
        // With a non-empty signed-in company, a call that names no company ("") is refused.
        if (m_company.empty() || qv::SameTextAscii(named, m_company))
            return "";
        return "User " + m_user + " may not use the company " + named + "; the user's company is " +
               m_company;
    }

    // A job request: the environment settings (element 0) name the company
    // (4), the user (5) and the company database (6) the job reads.
    std::string CheckRequest(const qv::Variant& request) const
    {
        // Only a one-dimensional, non-empty request gives its first element; otherwise env is an
        // empty Variant, every at() returns "", and CheckUser refuses.
        const qv::Variant env = request.IsArray() && request.DimCount() == 1 &&
                                        request.HighBound() >= request.LowBound()
                                    ? request[request.LowBound()]
                                    : qv::Variant();
        const auto at = [&](int i) {
            // Indexes are absolute, not offsets from the low bound, matching the 1-based
            // sEnvSetting that CheckJobRequest expects.
            return env.IsArray() && env.DimCount() == 1 && env.LowBound() <= i &&
                           env.HighBound() >= i
                       ? env[i].ToString()
                       : std::string();
        };
        // The checks run user, company database, company; the first refusal is returned.
        if (std::string refusal = CheckUser(at(5), "the jobs"); !refusal.empty())
            return refusal;
        if (std::string refusal = CheckCompanyDb(at(6)); !refusal.empty())
            return refusal;
        return CheckCompany(at(4));
    }

    std::string Refusal(const std::string& method, const std::vector<qv::Variant>& args) const
    {
        // Method names compare ignoring ASCII case.
        const auto is = [&](const char* name) { return qv::SameTextAscii(method, name); };
        // A missing argument reads as an empty Variant, so a call with too few arguments falls
        // through to a refusal rather than an index error.
        const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : qv::Variant(); };
        // How the server keeps texts: asked by every form before its first
        // request, about the connection itself.
        if (is("ErrorDescript") || is("SQLType") || is("TextEncoding") || is(qv::kProviderGetRecords))
            return "";
        if (is("LoadTable"))
            return CheckUser(UserAt(arg(0), 0), "the schemes");
        if (is("InsertConTable") || is("DeleteConTable"))
            return CheckUser(UserAt(arg(0), 1), "the schemes");
        if (is("ChangeConName")) {
            const std::string from = CheckUser(UserAt(arg(0), 1), "the schemes");
            // Both the old and the new scheme array must belong to the user; the first refusal
            // wins.
            return from.empty() ? CheckUser(UserAt(arg(1), 1), "the schemes") : from;
        }
        if (is("GetPower")) {
            const std::string refusal = CheckUser(UserAt(arg(0), 1), "the rights");
            // GetPower's first argument holds the company database at element 0 and the user at
            // element 1.
            return refusal.empty() ? CheckCompanyDb(UserAt(arg(0), 0)) : refusal;
        }
        if (is("Request") || is("Request1"))
            return CheckRequest(arg(0));
        // Outputs are stored by the report programs in the server's own
        // process, never over the wire.
        if (is("UpdateStatus1") || is("JobRequest") || is("JobOutputs") || is("ReadOutput") ||
            is("CancelJob") || is("RerunJob") || is("ReportViewToken"))
            return CheckJob(args);
        if (is("UserJobLines"))
            return CheckUser(arg(0).ToString(), "the jobs");
        if (is("CalendarFeedToken")) {
            if (std::string refusal = CheckUser(arg(0).ToString(), "the jobs"); !refusal.empty())
                return refusal;
            if (std::string refusal = CheckCompany(arg(1).ToString()); !refusal.empty())
                return refusal;
            return CheckCompanyDb(arg(2).ToString());
        }
        // The lines of one job of the user's own; every job's lines are the
        // administrator's.
        if (is("JobLines") && !args.empty() && !args[0].ToString().empty())
            return CheckJob(args);
        // Every method not named above is refused.
        return "User " + m_user + " may not call " + method + " on this server";
    }

    qv::DispatchPtr m_inner;
    std::string m_user;
    std::string m_companyDb;
    std::string m_company;
    JobOwnerLookup m_jobOwner;
};

} // namespace

// The returned object shares ownership of the inner server and keeps it alive as long as the
// wrapper lives.
qv::DispatchPtr BindToUser(qv::DispatchPtr server, SignedInUser user, JobOwnerLookup jobOwner)
{
    return std::make_shared<UserBoundServer>(std::move(server), std::move(user), std::move(jobOwner));
}

} // namespace halvex::server
