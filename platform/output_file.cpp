// What writing a file means on every platform: which file a name leads to,
// an output file around the platform's open file, and a file written whole.
#include "platform/output_file.h"

#include "platform/quoted.h"

#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one path before it calls it a
// loop.
constexpr int kMaxLinks = 40;

} // namespace

fs::path FollowLinks(const fs::path &path) {
    fs::path current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return current;
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            return current;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    const std::error_code loop = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    throw WriteError("cannot write '" + path.string() + "': " + loop.message());
}

namespace {

// Judged as the checks before the runs judge it, so that a file refused
// then is refused now, for the same reason, and one let through then is
// not refused now by another rule.
std::unique_ptr<OutputFile::Open> OpenJudged(const fs::path &path) {
    if (!NamesStandardOutput(path)) {
        if (auto problem = ProblemWriting(path)) {
            throw WriteError("cannot write " + Quoted(path.string()) + ": " + *problem);
        }
    }
    return OutputFile::Open::For(path);
}

} // namespace

OutputFile::OutputFile(const fs::path &path) : open_(OpenJudged(path)) {}
OutputFile::OutputFile(OutputFile &&) noexcept = default;
OutputFile &OutputFile::operator=(OutputFile &&) noexcept = default;
OutputFile::~OutputFile() = default;

void OutputFile::Write(std::string_view piece) {
    try {
        open_->Write(piece);
    } catch (const WriteError &) {
        open_.reset();
        throw;
    }
}

void OutputFile::Commit() {
    try {
        open_->Commit();
    } catch (const WriteError &) {
        open_.reset();
        throw;
    }
    open_.reset();
}

void OutputFile::Abandon() noexcept {
    open_.reset();
}

void WriteOutputFile(const fs::path &path, std::string_view contents) {
    OutputFile file(path);
    file.Write(contents);
    file.Commit();
}

void WriteToStandardOutput(std::string_view contents) {
    WriteOutputFile(fs::path(std::string(kStandardOutputName)), contents);
}

} // namespace platform
