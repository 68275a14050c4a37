#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "corvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return m_path / relative;
    }

  private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace corvane::test
