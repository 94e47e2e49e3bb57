#include "platform/output_file.h"

#include "platform/interruption.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

fs::path FreshFolder(const std::string &name) {
    fs::path folder = fs::temp_directory_path() / ("report-write-test-" + name);
    std::error_code ignored; // a locked folder left by a failed test is opened first
    fs::permissions(folder, fs::perms::all, fs::perm_options::add, ignored);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string Contents(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class WriteFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    // The files in the folder: nothing is left beside the target.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string FailureOf(const fs::path &path, std::string_view contents) {
        try {
            platform::WriteOutputFile(path, contents);
        } catch (const platform::WriteError &error) {
            return error.what();
        }
        return "";
    }

    fs::path folder;
};

TEST_F(WriteFileTest, CreatesAndReplacesTheFileLeavingNothingBeside) {
    const fs::path path = folder / "out.json";
    platform::WriteOutputFile(path, "first");
    EXPECT_EQ(Contents(path), "first");
    platform::WriteOutputFile(path, std::string("second\0with a zero", 18));
    EXPECT_EQ(Contents(path), std::string("second\0with a zero", 18));
    EXPECT_THAT(Files(), testing::ElementsAre("out.json"));
}

TEST_F(WriteFileTest, RefusesAFolderAndKeepsIt) {
    fs::create_directories(folder / "results");
    EXPECT_EQ(FailureOf(folder / "results", "x"),
              "cannot write '" + (folder / "results").string() + "': is a folder");
    EXPECT_TRUE(fs::is_directory(folder / "results"));
}

// Judged as the checks before the runs judge it: the same reason.
TEST_F(WriteFileTest, GivesThePathAndTheReasonTheChecksGive) {
    const fs::path path = folder / "no-such-folder" / "out.csv";
    const std::optional<std::string> judged = platform::ProblemWriting(path);
    ASSERT_TRUE(judged.has_value());
    EXPECT_EQ(FailureOf(path, "x"), "cannot write '" + path.string() + "': " + *judged);
    EXPECT_THAT(*judged, HasSubstr("does not exist"));
}

void Put(const fs::path &path, const std::string &contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// The pieces of a file written piece by piece go beside it; the path keeps
// its old contents until the commit puts all of them in place at once.
TEST_F(WriteFileTest, PiecesReplaceTheFileOnlyAtTheCommit) {
    const fs::path path = folder / "calls.csv";
    Put(path, "old");
    platform::OutputFile file(path);
    file.Write("first,");
    file.Write(std::string("second\0", 7));
    EXPECT_EQ(Contents(path), "old");
    ASSERT_EQ(Files().size(), 2u);
    EXPECT_THAT(Files().front(), testing::StartsWith(".ostrel-"));
#ifndef _WIN32 // (Windows: the new file is open to no one else until the commit)
    EXPECT_EQ(Contents(folder / Files().front()), std::string("first,second\0", 13));
#endif
    file.Commit();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Contents(path), std::string("first,second\0", 13));
    EXPECT_THAT(Files(), testing::ElementsAre("calls.csv"));
}

// A name relative to the current folder is replaced as a whole path is.
TEST_F(WriteFileTest, ReplacesAFileNamedFromTheCurrentFolder) {
    Put(folder / "out.csv", "old");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const std::string failure = FailureOf("out.csv", "new");
    fs::current_path(before);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(folder / "out.csv"), "new");
    EXPECT_THAT(Files(), testing::ElementsAre("out.csv"));
}

// A file abandoned, or let go without a commit, leaves what was there (or
// nothing) and nothing beside it.
TEST_F(WriteFileTest, AnAbandonedFileLeavesTheOldOneAndNothingBeside) {
    Put(folder / "kept.csv", "old");
    {
        platform::OutputFile file(folder / "kept.csv");
        file.Write("new");
        file.Abandon();
        EXPECT_FALSE(file.IsOpen());
    }
    {
        platform::OutputFile file(folder / "never.csv");
        file.Write("new");
    }
    EXPECT_EQ(Contents(folder / "kept.csv"), "old");
    EXPECT_THAT(Files(), testing::ElementsAre("kept.csv"));
    {
        platform::OutputFile moved(folder / "kept.csv");
        moved.Write("new");
        platform::OutputFile file(folder / "never.csv");
        file = std::move(moved); // abandons never.csv's; kept.csv's goes with the move
        file.Commit();
    }
    EXPECT_EQ(Contents(folder / "kept.csv"), "new");
    EXPECT_THAT(Files(), testing::ElementsAre("kept.csv"));
}

// The new files being written at once are counted, so that an
// interruption can remove each; one over the count is refused rather than
// left unremoved, and each file's place is free again once it is done.
TEST_F(WriteFileTest, AtMostSoManyNewFilesAtOnce) {
    constexpr int kCapacity = platform::RemovedOnInterruption::kCapacity;
    std::vector<platform::OutputFile> open;
    for (int index = 0; index < kCapacity; ++index) {
        open.emplace_back(folder / ("open-" + std::to_string(index)));
    }
    EXPECT_THAT(
        FailureOf(folder / "one-more", "x"),
        HasSubstr("too many files written at once (" + std::to_string(kCapacity) + " at most)"));
    open.front().Commit();
    open.back().Abandon();
    open.emplace_back(folder / "in-the-committed-ones-place");
    open.emplace_back(folder / "in-the-abandoned-ones-place");
    EXPECT_THAT(FailureOf(folder / "one-more", "x"), HasSubstr("too many files written"));
}

#ifndef _WIN32

// Any name that the folder allows can be written: the file written beside
// it first has a short name of its own. (Windows limits a whole path to
// 260 characters, which a temporary folder and such a name pass.)
TEST_F(WriteFileTest, WritesANameOfTheLongestLengthTheFolderAllows) {
    const fs::path path = folder / (std::string(250, 'n') + ".json");
    EXPECT_EQ(platform::ProblemWriting(path), std::nullopt);
    platform::WriteOutputFile(path, "long");
    EXPECT_EQ(Contents(path), "long");
    platform::WriteOutputFile(path, "longer");
    EXPECT_EQ(Contents(path), "longer");
    EXPECT_EQ(Files().size(), 1u);
}

unsigned ModeOf(const fs::path &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A write that fails halfway (the file size limit stands in for a full
// disk) leaves the old file as it was and no part file.
TEST_F(WriteFileTest, AFailedWriteLeavesTheOldFile) {
    const fs::path path = folder / "out.json";
    platform::WriteOutputFile(path, "old contents");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string failure = FailureOf(path, std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failure, "cannot write '" + path.string() + "': File too large");
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_THAT(Files(), testing::ElementsAre("out.json"));
}

// What each kind of target becomes when an output is written to it.
struct TargetCase {
    const char *name;
    // Makes the target in the folder; gives the name the output is given.
    std::function<fs::path(const fs::path &folder)> make;
    // What must hold afterwards.
    std::function<void(const fs::path &folder)> check;
    std::string failure; // a part of the error's text; empty: written
};

void MakeSocket(const fs::path &path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(descriptor);
}

TEST_F(WriteFileTest, EachKindOfTarget) {
    const TargetCase cases[] = {
        {"a file of mode 600 keeps its mode",
         [](const fs::path &f) {
             Put(f / "x.json", "old");
             ::chmod((f / "x.json").c_str(), 0600);
             return f / "x.json";
         },
         [](const fs::path &f) {
             EXPECT_EQ(Contents(f / "x.json"), "new");
             EXPECT_EQ(ModeOf(f / "x.json"), 0600u);
         },
         ""},
        {"a file of mode 640 keeps its mode",
         [](const fs::path &f) {
             Put(f / "x.json", "old");
             ::chmod((f / "x.json").c_str(), 0640);
             return f / "x.json";
         },
         [](const fs::path &f) { EXPECT_EQ(ModeOf(f / "x.json"), 0640u); }, ""},
        {"a link to a file: the file replaced, the link kept",
         [](const fs::path &f) {
             fs::create_directories(f / "runs");
             Put(f / "runs" / "x.json", "old");
             fs::create_symlink("runs/x.json", f / "latest.json");
             return f / "latest.json";
         },
         [](const fs::path &f) {
             EXPECT_TRUE(fs::is_symlink(f / "latest.json"));
             EXPECT_EQ(fs::read_symlink(f / "latest.json"), "runs/x.json");
             EXPECT_EQ(Contents(f / "runs" / "x.json"), "new");
         },
         ""},
        {"links to a link to nothing: the file created where they lead",
         [](const fs::path &f) {
             fs::create_directories(f / "runs");
             fs::create_symlink("runs/x.json", f / "inner");
             fs::create_symlink("inner", f / "outer");
             return f / "outer";
         },
         [](const fs::path &f) {
             EXPECT_TRUE(fs::is_symlink(f / "outer"));
             EXPECT_TRUE(fs::is_symlink(f / "inner"));
             EXPECT_EQ(Contents(f / "runs" / "x.json"), "new");
         },
         ""},
        {"a loop of links: refused, nothing written",
         [](const fs::path &f) {
             fs::create_symlink("b", f / "a");
             fs::create_symlink("a", f / "b");
             return f / "a";
         },
         [](const fs::path &f) {
             EXPECT_TRUE(fs::is_symlink(f / "a"));
             EXPECT_TRUE(fs::is_symlink(f / "b"));
         },
         "Too many levels of symbolic links"},
        {"a hard link: the name gets a new file, the other link keeps the old",
         [](const fs::path &f) {
             Put(f / "x.json", "old");
             fs::create_hard_link(f / "x.json", f / "other.json");
             return f / "x.json";
         },
         [](const fs::path &f) {
             EXPECT_EQ(Contents(f / "x.json"), "new");
             EXPECT_EQ(Contents(f / "other.json"), "old");
         },
         ""},
        {"a link to a character device: written into, the device kept",
         [](const fs::path &f) {
             fs::create_symlink("/dev/null", f / "null");
             return f / "null";
         },
         [](const fs::path &f) {
             EXPECT_TRUE(fs::is_symlink(f / "null"));
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         },
         ""},
        {"a socket: refused, kept",
         [](const fs::path &f) {
             MakeSocket(f / "s");
             return f / "s";
         },
         [](const fs::path &f) { EXPECT_TRUE(fs::is_socket(f / "s")); },
         "is a socket, which cannot be opened as a file"},
        {"a file of mode 444: refused, kept",
         [](const fs::path &f) {
             Put(f / "x.json", "old");
             ::chmod((f / "x.json").c_str(), 0444);
             return f / "x.json";
         },
         [](const fs::path &f) {
             EXPECT_EQ(Contents(f / "x.json"), "old");
             EXPECT_EQ(ModeOf(f / "x.json"), 0444u);
         },
         "is read-only (mode 444)"},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseFolder = FreshFolder("kinds");
        const fs::path path = c.make(caseFolder);
        const std::string failure = FailureOf(path, "new");
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_THAT(failure, HasSubstr(c.failure));
        }
        c.check(caseFolder);
        for (const auto &entry : fs::recursive_directory_iterator(caseFolder)) {
            EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr(".ostrel-")));
        }
        fs::remove_all(caseFolder);
    }
}

// A FIFO is written into piece by piece: its reader has each piece as it
// is written, before the commit.
TEST_F(WriteFileTest, AFifoReceivesEachPieceAsItIsWritten) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<std::string> firstLine;
    std::string rest;
    std::thread reader([&] {
        std::ifstream stream(fifo, std::ios::binary);
        std::string line;
        std::getline(stream, line);
        firstLine.set_value(line);
        rest.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    });
    platform::OutputFile file(fifo); // waits for the reader
    file.Write("first piece\n");
    std::future<std::string> received = firstLine.get_future();
    const bool arrived = received.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(arrived) << "the first piece did not reach the reader before the next";
    file.Write("second piece");
    file.Commit();
    reader.join();
    if (arrived) {
        EXPECT_EQ(received.get(), "first piece");
    }
    EXPECT_EQ(rest, "second piece");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A piece that cannot be written (the file size limit stands in for a full
// disk) abandons the file: the old one stays, nothing is left beside.
TEST_F(WriteFileTest, APieceThatFailsLeavesTheOldFile) {
    const fs::path path = folder / "calls.csv";
    Put(path, "old contents");
    ::chmod(path.c_str(), 0640);
    platform::OutputFile file(path);
    file.Write("a first piece that fits");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string failure;
    try {
        file.Write(std::string(100000, 'x'));
    } catch (const platform::WriteError &error) {
        failure = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failure, "cannot write '" + path.string() + "': File too large");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_THAT(Files(), testing::ElementsAre("calls.csv"));
}

// A FIFO is written into: its reader gets the file, and it stays a FIFO.
TEST_F(WriteFileTest, WritesIntoAFifo) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Contents(fifo); });
    platform::WriteOutputFile(fifo, "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// An interruption removes every new file still being written, of any
// output, and leaves the old files as they were and a file already put in
// place; the process then dies of the signal. In a child, which it ends.
TEST_F(WriteFileTest, AnInterruptionRemovesTheNewFilesAndEndsByTheSignal) {
    Put(folder / "calls.csv", "old calls");
    Put(folder / "run.json", "old export");
    const pid_t child = ::fork();
    if (child == 0) {
        platform::RemoveFilesOnInterruption();
        platform::OutputFile calls(folder / "calls.csv");
        calls.Write("half of the calls");
        platform::WriteOutputFile(folder / "done.csv", "all of it");
        platform::OutputFile json(folder / "run.json");
        json.Write("{");
        platform::OutputFile created(folder / "new.svg");
        created.Write("<svg");
        platform::OutputFile(folder / "abandoned.png").Abandon();
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_THAT(Files(), testing::ElementsAre("calls.csv", "done.csv", "run.json"));
    EXPECT_EQ(Contents(folder / "calls.csv"), "old calls");
    EXPECT_EQ(Contents(folder / "run.json"), "old export");
    EXPECT_EQ(Contents(folder / "done.csv"), "all of it");
}

// The owner and group of the replaced file stay, where the process may set
// them (as root); otherwise the file is the user's own.
TEST_F(WriteFileTest, KeepsTheOwnerWhereItMay) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    const fs::path path = folder / "x.json";
    Put(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    platform::WriteOutputFile(path, "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
}

// ProblemWriting as another user would see it: in a child process that
// has become that user (root only), or this process when it is not root.
std::optional<std::string> ProblemAs(uid_t user, const fs::path &path) {
    if (::geteuid() == user) {
        return platform::ProblemWriting(path);
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgid(user) != 0 || ::setuid(user) != 0) {
            ::_exit(2);
        }
        const auto problem = platform::ProblemWriting(path);
        const std::string text = problem ? "!" + *problem : "";
        (void)!::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n = 0; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child could not become user " + std::to_string(user);
    }
    return text.empty() ? std::nullopt : std::optional<std::string>(text.substr(1));
}

// What is found before the run, as root and as a normal user: each answer
// names its cause.
TEST_F(WriteFileTest, ProblemsFoundBeforeTheRun) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    const uid_t normalUser = root ? kNobody : ::geteuid();
    fs::permissions(folder, fs::perms::all, fs::perm_options::add);
    fs::create_directories(folder / "locked");
    Put(folder / "locked" / "x.json", "old");
    Put(folder / "read-only.json", "old");
    ::chmod((folder / "read-only.json").c_str(), 0444);
    if (root) {
        ASSERT_EQ(::chown((folder / "locked").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown((folder / "locked" / "x.json").c_str(), kNobody, kNobody), 0);
    }
    ::chmod((folder / "locked").c_str(), 0555);
    const std::string locked = "'" + (folder / "locked").string() + "'";

    struct Case {
        fs::path path;
        std::optional<std::string> asRoot;       // a part of the text
        std::optional<std::string> asNormalUser; // a part of the text
    };
    const Case cases[] = {
        {folder / "new.json", std::nullopt, std::nullopt},
        {folder / "runs" / "x.json",
         "cannot be created: the folder '" + (folder / "runs").string() + "' does not exist",
         "does not exist"},
        {folder / "read-only.json", "is read-only (mode 444)", "is read-only (mode 444)"},
        // Root may create files in any folder; a normal user not here.
        {folder / "locked" / "x.json", std::nullopt,
         "is writable but cannot be replaced: the folder " + locked +
             " does not let this user create files (Permission denied)"},
        {folder / "locked" / "new.json", std::nullopt,
         "cannot be created: the folder " + locked + " does not let this user create files"},
        {folder / std::string(300, 'n'), "has a name of 300 bytes; its folder allows 255 at most",
         "has a name of 300 bytes"},
        {folder, "is a folder", "is a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.string());
        for (const bool asRoot : {true, false}) {
            if (asRoot != root && (asRoot || !root)) {
                continue; // a normal user cannot become root
            }
            const auto problem = ProblemAs(asRoot ? 0 : normalUser, c.path);
            const auto &expected = asRoot ? c.asRoot : c.asNormalUser;
            if (expected) {
                EXPECT_THAT(problem, testing::Optional(HasSubstr(*expected))) << asRoot;
            } else {
                EXPECT_EQ(problem, std::nullopt) << asRoot;
            }
        }
    }
    if (!root) {
        std::cout << "not root: the answers as root were not checked\n";
    }
}
#endif

} // namespace
