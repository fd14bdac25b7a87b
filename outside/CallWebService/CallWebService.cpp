// CallWebService.so: posts a request to a web service and writes the answer
// into a file.
//
//   int CallWebServiceFx(address, operation, request, answerFileName)
//       0 when an answer was written; otherwise CallWebServiceLastError()
//       says what went wrong.
//
// The answer file is created new (never an existing file, never through a
// symbolic link) before anything is sent, so a name taken already fails the
// call without reaching the service; a failed call removes the file it made.
//
// The request is UTF-8 text. When its XML declaration names an encoding
// (GB2312, BIG5, ...), the body is sent in that encoding so that the
// declaration stays true, a character it lacks as a character reference;
// the operation goes as the SOAP action. The answer's
// bytes are written as they arrive: its own declaration tells the reader how
// to decode them.
#include "env/XmlKit.h"
#include "platform/core/CodePage.h"
#include "platform/core/Unrepresentable.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

thread_local std::string t_lastError;

size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

int Fail(const std::string& message)
{
    t_lastError = message;
    return 1;
}

// The answer file, created exclusively; removed again unless Keep() is called.
class AnswerFile
{
public:
    explicit AnswerFile(const char* name) : m_name(name)
    {
        m_fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            m_error = errno == EEXIST ? std::string("the answer file ") + name + " exists already; it is left as it is"
                                      : std::string("cannot create the answer file ") + name + ": " + std::strerror(errno);
    }
    ~AnswerFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_fd >= 0 && !m_kept)
            ::unlink(m_name.c_str());
    }
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    // Empty when the file was created.
    const std::string& Error() const { return m_error; }

    bool Write(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void Keep() { m_kept = true; }

private:
    std::string m_name;
    std::string m_error;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) const char* CallWebServiceLastError()
{
    return t_lastError.c_str();
}

extern "C" __attribute__((visibility("default"))) int CallWebServiceFx(const char* address, const char* operation,
                                                                      const char* request, const char* answerFileName)
{
    t_lastError.clear();
    if (!address || !operation || !request || !answerFileName)
        return Fail("missing argument");
    AnswerFile answerFile(answerFileName);
    if (!answerFile.Error().empty())
        return Fail(answerFile.Error());
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return Fail("the HTTP library could not start");

    const std::string text = request;
    const std::string encoding = qv::DeclaredXmlEncoding(text);
    const int codePage = qv::CodePageOfCharset(encoding);
    std::string body = text;
    if (codePage != 0 && codePage != 65001) {
        // A character the declared encoding lacks goes as a character
        // reference, which the service's XML reader turns back into it; in a
        // CDATA section or a comment a reference means nothing, so there the
        // call fails naming the character instead of sending a '?'.
        const bool referencesHold =
            text.find("<![CDATA[") == std::string::npos && text.find("<!--") == std::string::npos;
        try {
            body = qv::EncodeForOutput(text, codePage,
                                       referencesHold ? qv::Unrepresentable::CharacterReference
                                                      : qv::Unrepresentable::Refuse,
                                       "the request (" + encoding + ")")
                       .Bytes;
        } catch (const qv::EUnrepresentable& e) {
            return Fail(e.what());
        }
    }
    const std::string contentType = "Content-Type: text/xml; charset=" + (encoding.empty() ? std::string("utf-8") : encoding);
    const std::string soapAction = std::string("SOAPAction: \"") + operation + "\"";

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return Fail("the HTTP library could not start");
    curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
    headers = curl_slist_append(headers, soapAction.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, &curl_slist_free_all);

    std::string answer;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, address);
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);

    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK)
        return Fail(std::string(address) + ": " + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // A SOAP fault comes with status 500 and is an answer the caller reads;
    // other error statuses carry no answer of the service.
    if (status >= 400 && !(status == 500 && !answer.empty()))
        return Fail(std::string(address) + ": HTTP status " + std::to_string(status));

    if (!answerFile.Write(answer))
        return Fail(std::string("cannot write the answer file ") + answerFileName + ": " + std::strerror(errno));
    answerFile.Keep();
    return 0;
}
