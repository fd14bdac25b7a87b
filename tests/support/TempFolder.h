/*
 * Gives each test a scratch folder under the system temporary folder, named from the process id
 * and a per-process counter so that folders differ within a run and between runs side by side. The
 * destructor deletes the whole tree, and Write and Read move whole files as raw bytes.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace qvtest {

// A fresh folder below the temporary folder, removed with everything in it
// when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        // Shared by every TempFolder in the process; the pre-increment makes the first folder end
        // in -1.
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("halvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path() const { return m_path.string(); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // Writes a file below the folder, creating its folders.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const auto file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path m_path;
};

} // namespace qvtest
