#include "platform/interruption.h"
#include "platform/interruption_table.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The thread that creates and puts in place the outputs; only there does
// InterruptionsHeld keep the handler from running between two steps.
pthread_t outputThread;

// How deep InterruptionsHeld nests in this thread, and the signal mask it
// found at the outermost.
thread_local int heldDepth = 0;
thread_local sigset_t maskBeforeHeld;

sigset_t InterruptionSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterruptions) {
        sigaddset(&set, signal);
    }
    return set;
}

extern "C" void OnInterruption(int signal) {
    // A signal for the process may reach any thread, one of the device
    // library's among them; it is handled where the outputs are written,
    // where it waits for an InterruptionsHeld to end.
    if (pthread_equal(pthread_self(), outputThread) == 0) {
        pthread_kill(outputThread, signal);
        return;
    }
    interruption::RemoveRegisteredFiles();
    interruption::RunUndoStep();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Pending while this handler blocks it; delivered, at its default
    // action, once unblocked.
    raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

void interruption::RemoveFile(const Char *name) noexcept {
    unlink(name);
}

void RemoveFilesOnInterruption() {
    outputThread = pthread_self();
    for (const int signal : kInterruptions) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue; // ignored by whoever started the process: left so
        }
        struct sigaction handler {};
        handler.sa_handler = OnInterruption;
        handler.sa_mask = InterruptionSet(); // one interruption at a time
        handler.sa_flags = SA_RESTART;
        sigaction(signal, &handler, nullptr);
    }
}

InterruptionsHeld::InterruptionsHeld() {
    if (heldDepth++ == 0) {
        const sigset_t set = InterruptionSet();
        pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHeld);
    }
}

InterruptionsHeld::~InterruptionsHeld() {
    if (--heldDepth == 0) {
        pthread_sigmask(SIG_SETMASK, &maskBeforeHeld, nullptr);
    }
}

} // namespace platform
