// A Progress that writes down what the core reports, one readable line per event, so a test
// can compare a whole operation's sequence with one expected list. Gauges are kept apart
// (they come too often to list), and stop_requested() can be told to ask for a stop.
#pragma once

#include "common/progress.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test {

inline const char* phase_name(Phase p) {
    switch (p) {
    case Phase::ReadingInfo: return "ReadingInfo";
    case Phase::ReadingDirectories: return "ReadingDirectories";
    case Phase::ReadingFileNames: return "ReadingFileNames";
    case Phase::CountingSpace: return "CountingSpace";
    case Phase::ReadingList: return "ReadingList";
    case Phase::ListingFolders: return "ListingFolders";
    case Phase::ListingFolder: return "ListingFolder";
    case Phase::PreparingRecords: return "PreparingRecords";
    case Phase::MakingHeader: return "MakingHeader";
    case Phase::AddingNames: return "AddingNames";
    case Phase::Packing: return "Packing";
    case Phase::MakingFolders: return "MakingFolders";
    case Phase::ExtractingAll: return "ExtractingAll";
    case Phase::ExtractingSelected: return "ExtractingSelected";
    }
    return "?";
}

struct ProgressLog : Progress {
    // "ReadingInfo", "ListingFolder MAPS", "item D\A.DAT 0/10", "done 10/10", "idle", "finished"
    std::vector<std::string> events;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entry_gauge, overall_gauge;
    int stop_checks = 0;
    int stop_at = -1;  // stop_requested() returns true from this call on (counted from 1)

    static std::string position(Position m) { return std::to_string(m.done) + "/" + std::to_string(m.total); }

    void phase(Phase which, const std::string& item) override {
        events.push_back(phase_name(which) + (item.empty() ? std::string() : " " + item));
    }
    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override {
        (which == Gauge::Entry ? entry_gauge : overall_gauge).emplace_back(done, total);
    }
    void item(const std::string& name, Position overall) override { events.push_back("item " + name + " " + position(overall)); }
    void item_done(Position overall) override { events.push_back("done " + position(overall)); }
    void idle() override { events.push_back("idle"); }
    void finished() override { events.push_back("finished"); }
    bool stop_requested() override { return stop_at >= 0 && ++stop_checks >= stop_at; }

    // The events that name a phase or the end, without the items.
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("item ", 0) != 0 && e.rfind("done ", 0) != 0) out.push_back(e);
        return out;
    }
    // The events that start with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

}  // namespace dravik::test
