#include "TestFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace velmora_test {

const char* const hillBna = "\"outer\",\"100\",-5\n700,700\n1300,700\n1300,1300\n700,1300\n700,700\n"
                            "\"middle\",\"110\",-5\n800,800\n1200,800\n1200,1200\n800,1200\n800,800\n"
                            "\"inner\",\"120\",-5\n900,900\n1100,900\n1100,1100\n900,1100\n900,900\n";

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::filesystem::path freshTestFolder(const std::string& prefix)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + (test != nullptr ? test->name() : "test") + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> fileNamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace velmora_test
