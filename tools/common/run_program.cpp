/*
 * Starts a child process, waits for that very child and turns the outcome into one int, with each
 * failure going through a single lambda that stores the reason and yields -1.
 */
#include "run_program.h"

#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int RunProgram(const std::vector<std::string>& argv, std::string* error)
{
    auto failed = [&](const std::string& why) {
        if (error)
            *error = why;
        return -1;
    };
    if (argv.empty())
        return failed("no program named");
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0)
        return failed("cannot start " + argv[0] + ": " + std::strerror(err));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
        if (errno != EINTR)
            return failed("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    }
    if (!WIFEXITED(status))
        return failed(argv[0] + " did not exit by itself");
    return WEXITSTATUS(status);
}
