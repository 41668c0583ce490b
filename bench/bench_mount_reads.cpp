// Helpers of bench/bench_mount.sh (not a Google Benchmark program: what it times is the kernel
// and the FUSE process, from outside):
//   bench_mount_reads make-source DIR MEGABYTES   a tree of mixed files: text, noise, tables
//   bench_mount_reads random-reads ROOT COUNT     COUNT reads of 4 KiB at random offsets of
//                                                 random files below ROOT; prints the median
//                                                 and the 99th percentile in milliseconds
// Before each timed read the file's cached pages are dropped, so every read reaches the mount.
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fsys = std::filesystem;

int random_reads(const std::string& root, int count) {
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const auto& e : fsys::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.file_size() >= 4096) files.emplace_back(e.path().string(), e.file_size());
    if (files.empty()) {
        std::cerr << "no file of 4 KiB or more below " << root << '\n';
        return 1;
    }
    dravik::bench::Rng rng(7);
    std::vector<double> ms;
    char buf[4096];
    for (int k = 0; k < count; ++k) {
        const auto& [path, size] = files[rng.next() % files.size()];
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return 1;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const off_t at = static_cast<off_t>(rng.next() % (size - 4096 + 1));
        const auto t0 = std::chrono::steady_clock::now();
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        const auto t1 = std::chrono::steady_clock::now();
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof buf)) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.3f %.3f\n", ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "make-source") {
        using dravik::bench::Kind;
        dravik::bench::write_sized_tree(argv[2], std::stoull(argv[3]), {Kind::Text, Kind::Noise, Kind::Records}, 12, 1024,
                                        2u << 20);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "random-reads") return random_reads(argv[2], std::stoi(argv[3]));
    std::cerr << "usage: bench_mount_reads make-source DIR MEGABYTES | random-reads ROOT COUNT\n";
    return 2;
}
