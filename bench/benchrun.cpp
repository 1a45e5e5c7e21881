// bench-run: runs one command several times and prints the medians of what each run cost.
//
//   bench-run [--runs N] [--warmup N] [--timeout SECONDS] -- COMMAND [ARGS...] [::: COMMAND...]
//
// For every run it measures the wall time from just before the fork to the child's exit, the CPU
// time the child used and the child's peak resident memory (ru_maxrss from wait4; for a program
// that starts helper processes, the largest of them that it waited for). Lines "NAME VALUE" that
// the child prints on standard output with a numeric VALUE are collected too. Several commands,
// separated by ":::", run in turns (A B C A B C ...), so that a figure and its floor see the same
// load on a shared machine. The result is one line per command of NAME=MEDIAN pairs:
//   runs=5 wall_ms=41.2 cpu_ms=30.5 rss_kib=30212 build_ms=3.1
// A run that fails (non-zero exit, a signal, or the timeout) stops everything with exit status 1
// and the child's standard error passed through, so that a broken figure never looks like a fast
// one.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct RunResult {
    double wallMs = 0;
    double cpuMs = 0;
    long rssKib = 0;
    std::map<std::string, double> reported;
};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench-run: %s\n", message.c_str());
    std::exit(1);
}

std::optional<double> parseNumber(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

void collectReported(const std::string &output, std::map<std::string, double> &reported) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, value, extra;
        if (!(words >> name >> value) || (words >> extra))
            continue;
        if (const auto number = parseNumber(value))
            reported[name] = *number;
    }
}

std::string describeCommand(const std::vector<char *> &command) {
    std::string text;
    for (char *word : command) {
        if (!word)
            break;
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

RunResult runOnce(const std::vector<char *> &command, int timeoutSeconds) {
    int out[2];
    if (pipe(out) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A process group of its own, so that a timeout ends the helpers it started as well.
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(command[0], command.data());
        std::fprintf(stderr, "bench-run: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);

    std::string output;
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (timedOut)
        kill(-pid, SIGKILL);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            fail(std::string("wait4: ") + std::strerror(errno));
    }
    const auto end = std::chrono::steady_clock::now();

    const std::string what = describeCommand(command);
    if (timedOut)
        fail("timed out after " + std::to_string(timeoutSeconds) + " s: " + what);
    if (WIFSIGNALED(status))
        fail("killed by signal " + std::to_string(WTERMSIG(status)) + ": " + what);
    if (WEXITSTATUS(status) != 0)
        fail("exit status " + std::to_string(WEXITSTATUS(status)) + ": " + what);

    RunResult result;
    result.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    result.rssKib = usage.ru_maxrss; // kilobytes on Linux
    collectReported(output, result.reported);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int positiveOption(const char *name, const char *value, int minimum) {
    const auto number = value ? parseNumber(value) : std::nullopt;
    if (!number || *number < minimum || *number != static_cast<int>(*number))
        fail(std::string(name) + " needs a whole number of at least " + std::to_string(minimum));
    return static_cast<int>(*number);
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    int warmup = 1;
    int timeoutSeconds = 300;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--") {
            ++i;
            break;
        } else if (arg == "--runs") {
            runs = positiveOption("--runs", value, 1);
            ++i;
        } else if (arg == "--warmup") {
            warmup = positiveOption("--warmup", value, 0);
            ++i;
        } else if (arg == "--timeout") {
            timeoutSeconds = positiveOption("--timeout", value, 1);
            ++i;
        } else {
            fail("unknown option " + arg +
                 "; usage: bench-run [--runs N] [--warmup N] [--timeout S] -- COMMAND [ARGS...]");
        }
    }
    if (i >= argc)
        fail("no command given after --");
    std::vector<std::vector<char *>> commands(1);
    for (; i < argc; ++i) {
        if (std::string(argv[i]) == ":::") {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    for (auto &command : commands) {
        if (command.empty())
            fail("an empty command around :::");
        command.push_back(nullptr);
    }

    for (int w = 0; w < warmup; ++w)
        for (const auto &command : commands)
            runOnce(command, timeoutSeconds);

    struct Samples {
        std::vector<double> wall, cpu, rss;
        std::map<std::string, std::vector<double>> reported;
    };
    std::vector<Samples> samples(commands.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t c = 0; c < commands.size(); ++c) {
            const RunResult result = runOnce(commands[c], timeoutSeconds);
            Samples &s = samples[c];
            s.wall.push_back(result.wallMs);
            s.cpu.push_back(result.cpuMs);
            s.rss.push_back(static_cast<double>(result.rssKib));
            for (const auto &[name, value] : result.reported)
                s.reported[name].push_back(value);
        }
    }

    for (const Samples &s : samples) {
        std::printf("runs=%d wall_ms=%.2f cpu_ms=%.2f rss_kib=%.0f", runs, median(s.wall),
                    median(s.cpu), median(s.rss));
        for (const auto &[name, values] : s.reported) {
            if (static_cast<int>(values.size()) != runs)
                fail("a command printed " + name + " in only some of its runs");
            std::printf(" %s=%.3f", name.c_str(), median(values));
        }
        std::printf("\n");
    }
    return 0;
}
