// File helpers for tests that run natively and under Wine alike.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh empty folder for one test, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

std::vector<unsigned char> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& data);
bool FileExists(const std::string& path);

// Real PE files from KELVO_PE_CORPUS (a Unix path; under Wine it is read
// through drive Z:), sorted by name, up to maxBytes in all. Empty when unset.
std::vector<std::string> PeCorpus(size_t maxBytes);
// Why picked (PeCorpus's answer) holds no file, for a test that fails
// without real files; empty when it holds some.
std::string PeCorpusMissing(const std::vector<std::string>& picked);

std::string Hex(const std::vector<unsigned char>& bytes);

// Polls until done() holds or limit has passed; whether it held. Tests wait
// for a state this way, never for a fixed time.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::minutes(1));

}  // namespace testing_support
