// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a program in a folder, with standard output and error captured
// separately (in files), or with both on a pseudo-terminal.
class ChildProcess
{
public:
    struct Result
    {
        int exitCode = -1; // 128 + signal when killed by one
        juce::String out, err;
    };

    enum class Output
    {
        files,
        terminal
    };

    // Starts the child at once. started() tells whether the fork succeeded. In terminal mode, the
    // log files are neither written nor read.
    ChildProcess (const juce::String& program, const std::vector<juce::String>& args, const juce::File& workDir, const juce::File& logDir,
                  Output output = Output::files)
        : outFile (logDir.getChildFile ("stdout.txt")), errFile (logDir.getChildFile ("stderr.txt"))
    {
        // Everything the child needs is prepared before fork: after it, the
        // child only calls what is safe in a copy of a threaded process.
        std::vector<std::string> strings { program.toStdString() };
        // The argv pointers point into the strings vector, which lives until the constructor
        // returns. This is long enough, because the child calls execv before then.
        for (const auto& arg : args)
            strings.push_back (arg.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
        const auto dir = workDir.getFullPathName().toStdString();
        const auto outPath = outFile.getFullPathName().toStdString();
        const auto errPath = errFile.getFullPathName().toStdString();

        if (output == Output::terminal)
        {
            // The child gets the pseudo-terminal as its standard input, output and error. The
            // parent keeps the other end in terminal.
            pid = forkpty (&terminal, nullptr, nullptr, nullptr);
            if (pid == 0)
            {
                // execv does not search PATH, so the program must be given as a path. A failed
                // chdir or exec ends the child with code 127.
                if (::chdir (dir.c_str()) == 0)
                    ::execv (argv[0], argv.data());
                ::_exit (127);
            }
            return;
        }

        pid = ::fork();
        if (pid == 0)
        {
            // Standard input comes from /dev/null, so the child can never wait for input.
            const auto in = ::open ("/dev/null", O_RDONLY);
            const auto out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || ::dup2 (in, 0) < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0 || ::chdir (dir.c_str()) != 0)
                ::_exit (127);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
    }

    ~ChildProcess()
    {
        // A child that was never waited for is killed and reaped, so none is left running or
        // unreaped.
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        if (terminal >= 0)
            ::close (terminal);
    }

    bool started() const noexcept { return pid > 0; }
    void signal (int signalNumber) const { ::kill (pid, signalNumber); }

    // Waits for the end (killing the child after the timeout) and collects
    // its output.
    Result wait (double timeoutSeconds = 120.0)
    {
        Result result;
        // The terminal is drained before waiting, so the child cannot stall on a full terminal
        // buffer while the parent waits for it to exit.
        if (terminal >= 0)
            result.out = readTerminalUntilClosed();

        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
        // The child is polled every 2 ms until it exits or the deadline passes.
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        finished = true;

        // For example, a child ended by SIGKILL (9) reports 137.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (terminal < 0)
        {
            // The files are read only after the child has exited, so they hold all of its output.
            result.out = outFile.loadFileAsString();
            result.err = errFile.loadFileAsString();
        }
        return result;
    }

private:
    juce::String readTerminalUntilClosed()
    {
        juce::MemoryOutputStream text;
        char chunk[4096];
        for (;;)
        {
            const auto n = ::read (terminal, chunk, sizeof (chunk));
            if (n <= 0) // EIO once the child has closed its side
                break;
            text.write (chunk, (size_t) n);
        }
        return text.toString();
    }

    juce::File outFile, errFile;
    pid_t pid = -1;
    // The parent's side of the pseudo-terminal. It stays -1 in file mode, which selects the
    // file-reading path in wait().
    int terminal = -1;
    // Set once wait() has reaped the child, so the destructor does not kill a process ID that may
    // already be reused.
    bool finished = false;
};
