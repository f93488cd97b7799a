#include "tests/tools/CliRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace DuzU2Test {

namespace fs = std::filesystem;

fs::path Duzu2Binary() { return fs::path(DUZU2_BINARY_DIR) / "tools" / "duzu2"; }

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult RunDuzu2(const std::vector<std::string>& arrArgs) {
    const ScratchDir capture;
    const fs::path outPath = capture / "stdout";
    const fs::path errPath = capture / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string sBinary = Duzu2Binary().string();
    std::vector<std::string> arrArgv = {sBinary};
    arrArgv.insert(arrArgv.end(), arrArgs.begin(), arrArgs.end());
    std::vector<char*> arrPointers;
    for (auto& sArg : arrArgv) arrPointers.push_back(sArg.data());
    arrPointers.push_back(nullptr);
    pid_t pid = 0;
    const int iSpawn = posix_spawn(&pid, sBinary.c_str(), &actions, nullptr, arrPointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (iSpawn != 0) throw std::runtime_error("cannot start " + sBinary);
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0) {
    }
    RunResult result;
    result.iExitStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
    result.sOut = ReadFileBytes(outPath);
    result.sErr = ReadFileBytes(errPath);
    return result;
}

ScratchDir::ScratchDir() {
    std::string sTemplate = (fs::temp_directory_path() / "duzu2-test-XXXXXX").string();
    if (::mkdtemp(sTemplate.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    m_path = sTemplate;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& sText) {
    std::vector<std::vector<std::string>> arrRows;
    std::vector<std::string> row;
    std::string sField;
    bool bQuoted = false;
    bool bFieldStarted = false;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        const char c = sText[i];
        if (bQuoted) {
            if (c == '"' && i + 1 < sText.size() && sText[i + 1] == '"') {
                sField += '"';
                ++i;
            } else if (c == '"') {
                bQuoted = false;
            } else {
                sField += c;
            }
        } else if (c == '"') {
            bQuoted = true;
            bFieldStarted = true;
        } else if (c == ',') {
            row.push_back(sField);
            sField.clear();
            bFieldStarted = true;
        } else if (c == '\r' && i + 1 < sText.size() && sText[i + 1] == '\n') {
            row.push_back(sField);
            arrRows.push_back(row);
            row.clear();
            sField.clear();
            bFieldStarted = false;
            ++i;
        } else {
            sField += c;
            bFieldStarted = true;
        }
    }
    if (bFieldStarted || !row.empty()) {
        row.push_back(sField);
        arrRows.push_back(row);
    }
    return arrRows;
}

double ParseNumber(const std::string& sField) {
    if (sField == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (sField == "Infinity") return std::numeric_limits<double>::infinity();
    if (sField == "-Infinity") return -std::numeric_limits<double>::infinity();
    std::size_t nUsed = 0;
    const double d = std::stod(sField, &nUsed);
    if (nUsed != sField.size()) throw std::invalid_argument("not a number: " + sField);
    return d;
}

}  // namespace DuzU2Test
