#pragma once

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

// Captures what the process writes to standard output or standard error
// while the object lives. The stream's file descriptor is redirected, so
// writes through C stdio, C++ streams and libraries loaded into the process
// are all caught.
class CapturedStream {
public:
    explicit CapturedStream(std::FILE *stream) : stream_(stream), file_(std::tmpfile()) {
        std::fflush(stream_);
        saved_ = Dup(Fileno(stream_));
        if (file_ != nullptr) {
            Dup2(Fileno(file_), Fileno(stream_));
        }
    }
    ~CapturedStream() {
        Restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    CapturedStream(const CapturedStream &) = delete;
    CapturedStream &operator=(const CapturedStream &) = delete;

    // Ends the capture and returns everything written since it began.
    std::string Text() {
        Restore();
        std::string text;
        if (file_ == nullptr) {
            return "(the capture file could not be created)";
        }
        std::rewind(file_);
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            text.append(buffer, read);
        }
        return text;
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stream_);
            Dup2(saved_, Fileno(stream_));
            Close(saved_);
            saved_ = -1;
        }
    }

#if defined(_WIN32)
    static int Fileno(std::FILE *stream) {
        return _fileno(stream);
    }
    static int Dup(int fd) {
        return _dup(fd);
    }
    static int Dup2(int from, int to) {
        return _dup2(from, to);
    }
    static int Close(int fd) {
        return _close(fd);
    }
#else
    static int Fileno(std::FILE *stream) {
        return fileno(stream);
    }
    static int Dup(int fd) {
        return dup(fd);
    }
    static int Dup2(int from, int to) {
        return dup2(from, to);
    }
    static int Close(int fd) {
        return close(fd);
    }
#endif

    std::FILE *stream_;
    std::FILE *file_;
    int saved_ = -1;
};
