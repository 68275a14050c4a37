// Prints what a call through the core interface costs next to the same call made directly on
// the core: a small record (a clone's progress) and a status of 10,000 changed files. The
// interface call writes the result in the byte stream, hands the buffer over and reads it on the
// application's side; the status row times that round trip on top of the core's own status read.
//
//   interface_call [files]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/core_generated.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
namespace iface = core::interface;

double microseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Call>
double median_of(int runs, Call&& call) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        Clock::time_point start = Clock::now();
        call();
        times.push_back(microseconds_since(start));
    }
    return median(times);
}

void print_row(const char* name, double direct, double through_interface) {
    std::printf("%-28s %12.2f %12.2f %8.2fx\n", name, direct, through_interface,
                through_interface / direct);
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    std::printf("%-28s %12s %12s %9s\n", "call (median, microseconds)", "direct", "interface",
                "ratio");

    auto bootstrapper = std::make_shared<bindings::RepositoryBootstrapper>(std::nullopt);
    std::uint64_t id = bootstrapper->beginClone();
    auto& core_bootstrapper =
        static_cast<iface::RepositoryBootstrapper&>(
            iface::object_of(bootstrapper->handle(), "RepositoryBootstrapper"))
            .bootstrapper();
    double direct_small = median_of(20001, [&] { (void)core_bootstrapper.clone_progress(id); });
    double interface_small = median_of(20001, [&] { (void)bootstrapper->cloneProgress(id); });
    print_row("clone progress (small)", direct_small, interface_small);

    test::TempRepo repo;
    repo.commit_file("seed.txt", "seed\n", "seed");
    for (std::size_t i = 0; i < files; ++i) {
        repo.write("d" + std::to_string(i / 100) + "/file-" + std::to_string(i) + ".txt", "x\n");
    }
    auto repository = core::repository::Repository::open_with_default_runner(repo.path());
    if (!repository) {
        std::fprintf(stderr, "cannot open the repository: %s\n",
                     repository.error().message().c_str());
        return 1;
    }
    std::size_t entries = 0;
    double direct_status = median_of(7, [&] {
        auto status = (*repository)->status();
        entries = status ? status->files.size() : 0;
    });
    double interface_status_time = median_of(7, [&] {
        auto status = (*repository)->status();
        iface::Writer writer;
        iface::write_TypeStatusSnapshot(writer, iface::from_core(*status));
        bindings::StatusSnapshot lifted =
            bindings::FfiConverterTypeStatusSnapshot::lift(writer.finish());
        entries = lifted.files.size();
    });
    std::string name = "status (" + std::to_string(entries) + " entries)";
    print_row(name.c_str(), direct_status, interface_status_time);
    return 0;
}
