// The archive's own tree, read in place, as a MountTree starts from it: a file's id is its
// catalogue index. The view must outlive the source.
#pragma once

#include "mount/archive_view.h"
#include "mount/base_source.h"

namespace dravik::mount {

class ViewSource final : public BaseSource {
public:
    explicit ViewSource(const ArchiveView& view) : view_(view) {}
    std::vector<std::string> folders() const override { return view_.folders(); }
    std::vector<File> files() const override {
        std::vector<File> out;
        out.reserve(view_.files().size());
        for (const ViewFile& f : view_.files()) out.push_back({f.path, f.entry, f.size, f.refused});
        return out;
    }
    fs::Game game() const override { return view_.catalogue().game; }
    struct timespec mtime() const override { return view_.identity().mtime; }
    std::size_t read(std::uint64_t id, std::uint64_t offset, void* buffer, std::size_t n) const override {
        return view_.read(static_cast<std::size_t>(id), offset, buffer, n);
    }

private:
    const ArchiveView& view_;
};

}  // namespace dravik::mount
