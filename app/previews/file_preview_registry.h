#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::previews {

// Whether a preview store may load a file by itself: `automatic` up to a size, or `manual`
// (only when the user asks).
struct PreviewLoadPolicy {
    // Absent: manual.
    std::optional<std::uint64_t> automaticLimit;

    static PreviewLoadPolicy automatic(std::uint64_t limit) { return {limit}; }
    static PreviewLoadPolicy manual() { return {}; }
    bool operator==(const PreviewLoadPolicy&) const = default;
};

// One kind of preview: which files it shows, by name and by their first bytes, and its policy.
struct FilePreviewProvider {
    enum class Kind { pdf, image, zip, system, text };

    Kind kind = Kind::system;
    QString id;
    PreviewLoadPolicy policy;
    bool supportsOverlay = false;

    bool matchesPath(const QString& path) const;
    bool matchesHeader(std::string_view header) const;
    bool operator==(const FilePreviewProvider&) const = default;
};

// The providers in the order they are asked, and the two that answer when none claims a file.
struct FilePreviewRegistry {
    std::vector<FilePreviewProvider> providers;
    // No provider claims the file and its bytes are unknown or not text.
    FilePreviewProvider fallback;
    // Git LFS pointers and bytes that read as text.
    FilePreviewProvider textFallback;

    // PDF (automatic up to 100 MiB), image (automatic up to 25 MiB), ZIP and system (manual).
    static FilePreviewRegistry standard();

    // `path` is the display path. Without a header the name alone decides.
    const FilePreviewProvider& provider(const QString& path,
                                        const std::optional<std::string_view>& header) const;
    bool matchesPath(const QString& path) const;
    // For a file whose name claims nothing: whether its first bytes ask for more than text.
    bool prefersRichPreview(std::string_view header) const;
};

inline constexpr std::uint64_t automaticImageLimit = 26'214'400;
inline constexpr std::uint64_t automaticPDFLimit = 104'857'600;

bool isGitLFSPointer(std::string_view bytes);
bool isPDFData(std::string_view bytes);

}  // namespace corvane::previews
