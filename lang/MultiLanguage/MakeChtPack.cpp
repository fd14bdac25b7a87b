// Makes a traditional-Chinese language file from a simplified-Chinese one:
// OpenCC's Taiwan phrase tables, then the corrections file's replacements
// (one "generated<TAB>wanted" pair a line; "#" starts a comment), for words
// the tables render in a way this trade does not use.
//
//   make_cht_pack CHS_FILE CHT_FILE CORRECTIONS_FILE
#include <opencc/SimpleConverter.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string ReadFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> ReadCorrections(const char* name)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream lines(ReadFile(name));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto tab = line.find('\t');
        if (line.empty() || line.front() == '#' || tab == std::string::npos || tab == 0)
            continue;
        pairs.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return pairs;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_cht_pack CHS_FILE CHT_FILE CORRECTIONS_FILE\n";
        return 2;
    }
    try {
        const opencc::SimpleConverter converter("s2twp.json");
        std::string text = converter.Convert(ReadFile(argv[1]));
        for (const auto& [generated, wanted] : ReadCorrections(argv[3]))
            for (auto at = text.find(generated); at != std::string::npos; at = text.find(generated, at + wanted.size()))
                text.replace(at, generated.size(), wanted);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "make_cht_pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
