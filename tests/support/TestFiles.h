// Small helpers shared by the test suites: whole files in and out, and a
// contour set the end-to-end tests interpolate.
#ifndef VELMORA_TESTS_SUPPORT_TESTFILES_H
#define VELMORA_TESTS_SUPPORT_TESTFILES_H

#include <filesystem>
#include <string>
#include <vector>

namespace velmora_test {

// Three nested square contours around (1000, 1000): a small hill of
// heights 100 to 120.
extern const char* const hillBna;

std::string readFile(const std::filesystem::path& path);

// A new, empty folder under the system's temporary folder, named after the
// running test and the process, for one test's files.
std::filesystem::path freshTestFolder(const std::string& prefix);
void writeFile(const std::filesystem::path& path, const std::string& text);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The names of the entries of a folder, sorted.
std::vector<std::string> fileNamesIn(const std::filesystem::path& folder);

} // namespace velmora_test

#endif
