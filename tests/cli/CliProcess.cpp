/*
 * Starts the built CLI, or any given program, as a child process and collects what it writes, for
 * the command-line tests. RunProgram is the core. It forks with three pipes and, in one poll loop,
 * feeds standard input without blocking while it drains standard output and standard error. It can
 * also send a signal after a delay, and it kills the child once GUARD_SECONDS have passed. Start
 * and WaitFor split a run in two for tests that act while the CLI runs. RunOnTerminal drives the
 * CLI through a pseudo-terminal, typing answers as prompts appear. Every run ends in Reap, which
 * turns the wait status into a CCliResult.
 */
#include "CliProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef ZV_CLI_PATH
#error "ZV_CLI_PATH must name the built zandrovelkis-cli"
#endif

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Puts the CLI's path in front as argv[0], because Exec runs argv[0] itself.
std::vector<std::string> WithCli(const std::vector<std::string>& args) {
    std::vector<std::string> all{CCliProcess::Path()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Runs argv as it stands: argv[0] is the program.
[[noreturn]] void Exec(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // putenv keeps the pointer, not a copy. The strings stay alive because the child never returns
    // from Exec. The entries are added to the inherited environment.
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    // execv takes a null-terminated array of non-const char pointers; the strings themselves are
    // never written.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// O_CLOEXEC keeps every pipe end out of the exec'd program except the copies dup2 puts on 0, 1 and
// 2, which do not carry the flag. Without it the child would hold stray write ends, and the
// parent's reads would never see end of file.
void Pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

CCliResult Reap(pid_t pid, bool bHung) {
    CCliResult r;
    int status = 0;
    // Only EINTR is retried, so a signal that reaches the test process does not cut the wait
    // short.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.bHung = bHung;
    // One of nExit and nSignal is set from the status; the other keeps its default of -1 or 0.
    if (WIFEXITED(status))
        r.nExit = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.nSignal = WTERMSIG(status);
    return r;
}
} // namespace

const char* CCliProcess::Path() {
    return ZV_CLI_PATH;
}

CCliResult CCliProcess::Run(const std::vector<std::string>& args, const std::string& strInput,
                            const std::vector<std::string>& env) {
    return RunProgram(WithCli(args), strInput, env);
}

CCliResult CCliProcess::RunAndSignal(const std::vector<std::string>& args,
                                     const std::string& strInput,
                                     const std::vector<std::string>& env, int nSignal,
                                     int nAfterMs) {
    return RunProgram(WithCli(args), strInput, env, nSignal, nAfterMs);
}

CCliResult CCliProcess::RunProgram(const std::vector<std::string>& args,
                                   const std::string& strInput,
                                   const std::vector<std::string>& env, int nSignal,
                                   int nSignalAfterMs) {
    // A process that exits without reading its input must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    Pipe(in);
    Pipe(out);
    Pipe(err);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // In the child, the pipe ends are moved onto standard input, output and error before Exec. If
    // exec fails, the child exits with 127.
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        Exec(args, env);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed the ends it does not use, which lets its reads see end of file once
    // the child exits. The write end is made nonblocking, so a child that reads slowly cannot
    // stall the loop that drains its output; a full pipe just gives a short write.
    int fdIn = in[1];
    ::fcntl(fdIn, F_SETFL, O_NONBLOCK);
    // With no input, standard input is closed at once, so the child reads end of file instead of
    // waiting.
    if (strInput.empty()) {
        ::close(fdIn);
        fdIn = -1;
    }
    size_t nWritten = 0;
    std::string* sinks[2] = {nullptr, nullptr};
    CCliResult collected;
    sinks[0] = &collected.strOut;
    sinks[1] = &collected.strErr;
    // fdOut[k] and sinks[k] go together: index 0 is standard output and 1 is standard error. A
    // closed stream is set to -1.
    int fdOut[2] = {out[0], err[0]};
    const auto deadline = Clock::now() + std::chrono::seconds(GUARD_SECONDS);
    const auto signalAt = Clock::now() + std::chrono::milliseconds(nSignalAfterMs);
    bool bHung = false;
    // The loop runs until both output streams have reached end of file. Standard input may still
    // be open at that point and is closed after the loop.
    while (fdOut[0] >= 0 || fdOut[1] >= 0) {
        // Past GUARD_SECONDS the child is killed and marked hung, and Reap then collects its
        // SIGKILL status.
        if (Clock::now() > deadline) {
            bHung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // The signal is sent once. Clearing nSignal stops repeats and also moves the poll timeout
        // from 10 ms back to 1000 ms. With nSignalAfterMs 0 the signal goes out on the first pass.
        if (nSignal && Clock::now() >= signalAt) {
            ::kill(pid, nSignal);
            nSignal = 0;
        }
        pollfd fds[3];
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i)
            fds[n++] = {fdOut[i], POLLIN, 0};
        if (fdIn >= 0)
            fds[n++] = {fdIn, POLLOUT, 0};
        // On EINTR the loop just goes round again. Any other poll failure ends the loop with
        // whatever output has been read so far.
        if (::poll(fds, n, nSignal ? 10 : 1000) < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < n; ++i) {
            // POLLHUP also lands here, so a pipe whose writer has gone is read once more and then
            // closed on the 0 that read returns.
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            if (fds[i].fd == fdIn) {
                const ssize_t w =
                    ::write(fdIn, strInput.data() + nWritten, strInput.size() - nWritten);
                if (w > 0)
                    nWritten += static_cast<size_t>(w);
                // With SIGPIPE ignored, a child that has closed its input gives a failed write
                // instead of killing the test. The pipe is then closed and the rest of the input
                // is dropped.
                if (w < 0 || nWritten == strInput.size()) {
                    ::close(fdIn);
                    fdIn = -1;
                }
                continue;
            }
            // Only the two output descriptors reach this point, so anything that is not standard
            // output is standard error.
            const int k = fds[i].fd == fdOut[0] ? 0 : 1;
            char buf[4096];
            const ssize_t r = ::read(fdOut[k], buf, sizeof buf);
            if (r > 0) {
                sinks[k]->append(buf, static_cast<size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                ::close(fdOut[k]);
                fdOut[k] = -1;
            }
        }
    }
    // Whatever is still open after a hang or a poll failure is closed before the wait.
    for (int fd : {fdIn, fdOut[0], fdOut[1]})
        if (fd >= 0)
            ::close(fd);
    // Reap builds a fresh result that holds only the status fields, so the collected output is
    // moved into it afterwards.
    CCliResult r = Reap(pid, bHung);
    r.strOut = std::move(collected.strOut);
    r.strErr = std::move(collected.strErr);
    return r;
}

pid_t CCliProcess::Start(const std::vector<std::string>& args, const std::string& strInput) {
    int in[2];
    Pipe(in);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Output and error go to /dev/null, so nothing has to drain them while the caller waits;
        // only the input pipe is kept.
        const int fdNull = ::open("/dev/null", O_WRONLY);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(fdNull, STDOUT_FILENO);
        ::dup2(fdNull, STDERR_FILENO);
        Exec(WithCli(args), {});
    }
    ::close(in[0]);
    // A line of input fits in the pipe: this never blocks.
    if (::write(in[1], strInput.data(), strInput.size()) != static_cast<ssize_t>(strInput.size()))
        throw std::runtime_error("write to the pipe failed");
    ::close(in[1]);
    // The caller has to pass this pid to WaitFor, or the child is never reaped.
    return pid;
}

CCliResult CCliProcess::WaitFor(pid_t pid) {
    return Reap(pid, false);
}

CCliResult CCliProcess::RunOnTerminal(const std::vector<std::string>& args,
                                      const std::vector<std::string>& prompts,
                                      const std::vector<std::string>& answers, int nSignal) {
    int fdMaster = -1;
    // forkpty gives the child the pseudo-terminal as its controlling terminal and as standard
    // input, output and error. The parent reads and types through fdMaster.
    const pid_t pid = ::forkpty(&fdMaster, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0)
        Exec(WithCli(args), {});
    std::string shown;
    size_t nNext = 0;
    size_t nSeen = 0; // output already matched against a prompt
    bool bHung = false;
    const auto deadline = Clock::now() + std::chrono::seconds(GUARD_SECONDS);
    for (;;) {
        if (Clock::now() > deadline) {
            bHung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fd{fdMaster, POLLIN, 0};
        // A quiet second, or a failed poll, just goes round again, so the deadline is checked at
        // least once a second.
        if (::poll(&fd, 1, 1000) <= 0)
            continue;
        char buf[4096];
        const ssize_t r = ::read(fdMaster, buf, sizeof buf);
        if (r <= 0)
            break; // EIO once the process has closed the terminal
        shown.append(buf, static_cast<size_t>(r));
        // The answer is typed only once the prompt is out, since the prompt
        // comes after echo is switched off.
        if (nNext < prompts.size() && nNext < answers.size()) {
            // The search starts after the last prompt that was answered, so a prompt that appears
            // twice needs two appearances. The second prompt is found only in output that follows
            // the first.
            const size_t pos = shown.find(prompts[nNext], nSeen);
            if (pos != std::string::npos) {
                nSeen = pos + prompts[nNext].size();
                const std::string& a = answers[nNext++];
                if (::write(fdMaster, a.data(), a.size()) != static_cast<ssize_t>(a.size()))
                    break;
            }
        } else if (nSignal != 0 && nNext < prompts.size() &&
                   shown.find(prompts[nNext], nSeen) != std::string::npos) {
            // Once every answer has been typed, the next prompt is met with the signal instead.
            // The ++nNext makes the signal go out only once.
            ++nNext;
            ::kill(pid, nSignal);
        }
    }
    CCliResult result = Reap(pid, bHung);
    struct termios term {};
    // This is read after the child is gone, so it shows whether the terminal was left echoing when
    // the CLI ended, whether the CLI exited or was killed.
    result.bEchoAtEnd = ::tcgetattr(fdMaster, &term) == 0 && (term.c_lflag & ECHO) != 0;
    ::close(fdMaster);
    result.strOut = std::move(shown);
    return result;
}
