// Runs the built zandrovelkis-cli as a real process: arguments, standard
// input, captured output and exit status, with a guard so a process that
// blocks fails its test instead of hanging the run.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CCliResult {
    int nExit = -1;          // exit status, -1 when a signal ended the process
    int nSignal = 0;         // the signal that ended it, if any
    bool bHung = false;      // the guard had to kill it
    bool bEchoAtEnd = false; // RunOnTerminal: the terminal echoes when the process is gone
    std::string strOut;
    std::string strErr;
};

class CCliProcess {
public:
    // Long enough for any sane run, also under the sanitizers.
    static constexpr int GUARD_SECONDS = 120;

    static const char* Path();

    // Runs to the end with strInput on standard input (then closed); extra
    // environment entries are "NAME=value".
    static CCliResult Run(const std::vector<std::string>& args, const std::string& strInput,
                          const std::vector<std::string>& env = {});

    // The same with the whole command line given: argv[0] is the program
    // (setpriv in front of the CLI, or a copy of the CLI elsewhere).
    static CCliResult RunProgram(const std::vector<std::string>& argv,
                                 const std::string& strInput,
                                 const std::vector<std::string>& env = {}, int nSignal = 0,
                                 int nSignalAfterMs = 0);
    // Runs as Run does, sending nSignal once nAfterMs have passed.
    static CCliResult RunAndSignal(const std::vector<std::string>& args, const std::string& strInput,
                                   const std::vector<std::string>& env, int nSignal,
                                   int nAfterMs);

    // Starts with strInput on standard input and the output discarded; the
    // caller waits with WaitFor.
    static pid_t Start(const std::vector<std::string>& args, const std::string& strInput);
    static CCliResult WaitFor(pid_t pid);

    // Runs on a pseudo-terminal as standard input, output and error: each
    // time the output ends with the next prompt, the next answer is typed.
    // Everything the terminal showed goes to strOut.
    // With nSignal, the prompt after the last answer is answered with that
    // signal sent to the process instead.
    static CCliResult RunOnTerminal(const std::vector<std::string>& args,
                                    const std::vector<std::string>& prompts,
                                    const std::vector<std::string>& answers, int nSignal = 0);
};
