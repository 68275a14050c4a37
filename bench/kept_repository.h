#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace corvane::bench {

// A generated folder kept between runs under `name`, beside the benchmark's program or in the
// folder CORVANE_BENCH_DATA names: a tree of 100,000 files takes minutes to make on two busy
// cores, far longer than the run that measures it. It is made in full again when no earlier
// making finished (its mark is written last), so bump the name's version whenever what `make`
// writes changes.
inline std::filesystem::path keptFolder(
    const std::string& name, const std::function<void(const std::filesystem::path&)>& make) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("CORVANE_BENCH_DATA");
    const fs::path base = data != nullptr && *data != '\0'
                              ? fs::path(data)
                              : fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path folder = base / ("bench-" + name);
    const fs::path mark = folder.string() + ".made";
    if (!fs::exists(mark)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        make(fs::canonical(folder));
        test::write_file(mark, "");
    }
    return fs::canonical(folder);
}

}  // namespace corvane::bench
